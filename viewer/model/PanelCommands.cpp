/*
 * Decides what a panel key should do and returns the answer as plain data; nothing is sent or
 * shown here. The two send functions look up the target class in ControlBindings and return a
 * pointer into the bound record, so the caller must use the answer while that record still exists.
 * DecidePtzPower does the same for switching between the master device and a PTZ slave, and
 * TurboImages names the pictures to swap after a turbo toggle.
 */
#include "viewer/model/PanelCommands.h"

#include "core/StringTable.h"
#include "viewer/model/ControlFile.h"
#include "viewer/model/Rs485Command.h"

namespace viewer {

// Entry 56, the joystick's middle key, is left out and goes out once even with turbo on. The list
// must agree with the Turbo group of panelRepeat.
bool panelEntryUsesTurbo(int entry)
{
    switch (entry) {
    case 30:
    case 31:
    case 32:
    case 33:
    case 54:
    case 55:
    case 57:
    case 58: return true;
    default: return false;
    }
}

PanelSend DecidePanelSend(const PanelKeyContext& context, int entry, const ControlBindings& bindings)
{
    // The answer starts as Ignored, so the early returns give no message. The range test has to
    // come first because panelButton throws for an index outside its table.
    PanelSend out;
    if (entry < 0 || entry >= kPanelEntryCount || context.deviceClass < 0 || context.deviceClass >= kDeviceClassCount
        || !panelSendsCommand(entry))
        return out;
    const PanelButton& button = panelButton(context.deviceClass, entry);
    if (button.controlId == kIdMenuKey && context.model467Family && context.userLevelIndex != 0
        && context.userLevelIndex != 1)
        return out;
    const ControlDevice* device = bindings.device(context.deviceClass);
    if (device == nullptr) {
        out.kind = PanelSend::Kind::NoProtocol;
        out.messageId = core::IDS_NO_COMMAND_PROTOCOL;
        return out;
    }
    out.kind = PanelSend::Kind::Send;
    out.command = &device->commands[size_t(entry)];
    // With turbo on and a step of 5, entry 54 repeats 5 times and entry 56 once.
    out.repeat = (context.turboOn && panelEntryUsesTurbo(entry)) ? context.turboStep : 1;
    out.flags = button.flags;
    return out;
}

PanelSend DecidePowerSend(int deviceClass, bool receiving, const ControlBindings& bindings)
{
    PanelSend out;
    // Reception is tested before the lookup, so without a stream the connection message wins even
    // if the class has no record either.
    if (!receiving) {
        out.kind = PanelSend::Kind::NoProtocol;
        out.messageId = core::IDS_COULD_NOT_CONNECT;
        return out;
    }
    const ControlDevice* device =
        deviceClass >= 0 && deviceClass < kDeviceClassCount ? bindings.device(deviceClass) : nullptr;
    if (device == nullptr) {
        out.kind = PanelSend::Kind::NoProtocol;
        out.messageId = core::IDS_NO_COMMAND_PROTOCOL;
        return out;
    }
    out.kind = PanelSend::Kind::Send;
    out.command = &device->power;
    return out;
}

std::vector<PanelImage> TurboImages(int layoutMode, bool turboOn)
{
    std::vector<PanelImage> images;
    const std::string_view skin = skinName(layoutMode);
    static constexpr std::pair<int, std::string_view> kArrows[] = {
        {54, "LEFT"}, {55, "UP"}, {57, "DOWN"}, {58, "RIGHT"}};
    for (const auto& [entry, direction] : kArrows) {
        if (turboOn)
            images.push_back(
                {entry, turboArrowBitmap(skin, direction, false), turboArrowBitmap(skin, direction, true)});
        else
            images.push_back(
                {entry, normalArrowBitmap(skin, direction, false), normalArrowBitmap(skin, direction, true)});
    }
    for (int entry = 30; entry <= 33; ++entry)
        images.push_back({entry, zoomFocusBitmap(entry, turboOn, false), zoomFocusBitmap(entry, turboOn, true)});
    return images;
}

bool PtzPowerAllowed(int userLevelIndex, bool model467Family)
{
    return !(model467Family && (userLevelIndex == 2 || userLevelIndex == 3));
}

PtzPowerOutcome DecidePtzPower(const PtzPowerInput& in)
{
    PtzPowerOutcome out;
    // CANCEL only restores the picture that fits the current target, as no switch took place.
    if (in.dialogResult == 2) {
        out.keyImage = in.currentIsSlave ? 1 : 0;
        out.rereadSlaves = in.model467Family;
        return out;
    }
    if (in.currentIsSlave && in.dialogResult == 20) {
        out.tipOn = true;
        out.backToMaster = true;
        out.keyImage = 0;
        if (in.pointerMode == 2)
            out.pointerMode = 1;
        out.body = PtzControlCentreBody();
        return out;
    }
    // Class 0 stands for an unusable number: outside 1 to 16, no lookup function, or no slave
    // there. The typed number counts from 1 and the slave index from 0, so 3 asks for
    // slaveClassAt(2) and selects slave 2.
    const int n = in.number;
    const uint8_t cls = (n >= 1 && n <= 16 && in.slaveClassAt) ? in.slaveClassAt(n - 1) : 0;
    if (cls == 0) {
        out.messageId = core::IDS_PTZ_NUMBER_INVALID;
        return out;
    }
    out.selectSlave = n - 1;
    // Going from one slave to another leaves the tool-tip as it is.
    if (!in.currentIsSlave)
        out.tipOn = false;
    out.keyImage = 1;
    out.body = PtzSelectBody(n);
    // Only classes 11 and 18 start in pointer mode 2. The capability bit matters just for a
    // 467E-family device whose firmware flag is set; otherwise it is not consulted.
    bool aim = cls == 11 || cls == 18;
    if (aim && in.model467Family && in.firmwareNotOlderThan1035 && !in.ptzCapability)
        aim = false;
    out.pointerMode = aim ? 2 : 1;
    return out;
}

int RetrSetValue(uint8_t retrState) { return retrState != 0 ? 0 : 1; }

uint8_t ToggledPointerMode(uint8_t mode) { return mode == 1 ? 2 : mode == 2 ? 1 : mode; }

} // namespace viewer
