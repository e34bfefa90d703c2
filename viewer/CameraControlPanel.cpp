/*
 * Turns presses on the panel keys into device requests and keeps key images, tips and shared
 * control state in step with them. A click looks up the id the key holds, goes through the
 * dialog's command table to a handler here, and the handler lets a decision function choose the
 * request before sending it off the GUI thread. Turbo and ACTION/PRESET flip flags in
 * cameraControlState(), and later command keys read the turbo flag. The pan-tilt power key is the
 * longest path: it picks a camera in a modal dialog, changes the target list first and takes the
 * change back when the request fails. The constructor must run before install(), and the image
 * toolbar is created after both.
 */
#include "viewer/CameraControlPanel.h"

#include <QAbstractButton>
#include <QScreen>
#include <QString>

#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/ViewerHooks.h"
#include "core/WindowMessages.h"
#include "guisupport/OffUiCall.h"
#include "media/LivePipeline.h"
#include "viewer/BrennixDlg.h"
#include "viewer/ChannelBar.h"
#include "viewer/CmosToolBarDialog.h"
#include "viewer/PTZSelectDialog.h"
#include "viewer/model/CameraControlState.h"
#include "viewer/model/ControlProtocols.h"
#include "viewer/model/LayoutTable.h"
#include "viewer/model/PanelCommands.h"
#include "viewer/model/Rs485Sender.h"

namespace viewer {

namespace {

// Cuts one string-table entry into its two halves, which the toggle keys use as the tips for their
// two states.
std::pair<QString, QString> splitTip(uint32_t id)
{
    char first[core::kSplitTextSize], second[core::kSplitTextSize];
    core::SplitResourceString(id, first, second);
    return {QString::fromUtf8(first), QString::fromUtf8(second)};
}

// A class at or beyond the table size falls back to class 0, so the result can index the per-class
// panel tables.
int currentClassOf(const core::AppKernel& k)
{
    const int cls = k.C_ControlD.GetCurrentClass();
    return cls < kDeviceClassCount ? cls : 0;
}

// "/PTZReset.cgi": the slave items, or false after a failed request.
bool readSlaves(std::vector<PtzSlaveItem>& slaves)
{
    // The reply is parsed only after the worker call has returned its result. On failure the
    // caller's vector keeps its old content.
    auto request = core::SessionRequest(core::kCgiPTZReset);
    std::string reply;
    const core::RequestResult result = controls::runOffUiThread([&] {
        return core::SendTextRequest(request, reply, core::kReplyChars, nullptr, core::kRequestSeconds,
                                     core::kRequestSeconds);
    });
    if (!result.taken())
        return false;
    slaves = ParsePtzResetReply(reply);
    return true;
}

} // namespace

CameraControlPanel::CameraControlPanel(CBrennixDlg& dialog, core::AppKernel& kernel)
    : QObject(&dialog), dlg_(dialog), k_(kernel)
{
    // cameraControlPanel() finds the panel by this name among the dialog's direct children, so the
    // name and the parent must both stay as set here.
    setObjectName(QString::fromLatin1(kCameraControlPanelName));
    cameraControlState().reset();
    runPtzSelect = [this](bool isMaster, int ordinal, int& number) {
        PTZSelectDialog d(isMaster, ordinal, k_.f_UiScale.load(), &dlg_);
        const int result = d.exec();
        // The number is copied out whatever way the dialog ended; the caller judges it together
        // with the result code.
        number = d.m_nPtzNumber;
        return result;
    };
}

CameraControlPanel::~CameraControlPanel()
{
    // The state callback is installed only along with a toolbar, so without one there is nothing
    // of this panel's to clear.
    if (m_toolbar)
        media::LivePipeline::instance().services().postCmosState = {};
}

void CameraControlPanel::message(uint32_t id) { core::viewerHooks().showMessageBox(id); }

void CameraControlPanel::install()
{
    CommandTable& table = dlg_.commands();
    // Every command key of every class (the control ids differ by class for entry 20).
    for (int c = 0; c < kDeviceClassCount; ++c)
        for (int e = 0; e < kPanelEntryCount; ++e) {
            // Entries that send no command, such as the toggles, get their own handlers below.
            if (!panelSendsCommand(e))
                continue;
            const int id = panelButton(c, e).controlId;
            // Classes share most control ids, so the check registers a shared id once instead of
            // once per class.
            if (id != 0 && !table.hasCommand(id))
                table.addCommand(id, [this](int controlId) { OnPanelCommandButton(controlId); });
        }
    table.addCommand(kIdTurboKey, [this](int) { OnTurboButton(); });
    table.addCommand(kIdPtzPowerKey, [this](int) { OnPtzPowerButton(); });
    table.addCommand(kIdPowerKey, [this](int) { OnPowerButton(); });
    table.addCommand(kIdRetrKey, [this](int) { OnRetrButton(); });
    table.addCommand(kMenuRetr, [this](int) { OnRetrButton(); });
    table.addCommand(kIdHotPointKey, [this](int) { OnPtzHotPoint(); });
    table.addCommand(kMenuHotPoint, [this](int) { OnPtzHotPoint(); });
    table.addCommand(kIdActionPresetKey, [this](int) { OnActionPresetButton(); });

    // The panel keys carry the control id of the current class; a click goes through
    // the command table with the id the key holds at that moment.
    for (int e = 0; e < kPanelEntryCount; ++e)
        if (CVtxButton* b = dlg_.panelButton(e))
            connect(b, &QAbstractButton::clicked, this,
                    [this, b] { dlg_.commands().dispatchCommand(b->property("controlId").toInt()); });
}

void CameraControlPanel::OnPanelCommandButton(int controlId)
{
    // The same id is looked up under the class that is current now. An id registered for another
    // class gives a negative entry and the press is ignored.
    const int entry = panelEntryOfControl(currentClassOf(k_), controlId);
    if (entry < 0)
        return;
    // Turbo counts only for entries that support it; for the others the key sends its plain
    // command even while turbo is on.
    const bool turbo = panelEntryUsesTurbo(entry) && cameraControlState().turboOn.load() != 0;
    SendPanelCommand(turbo, entry);
}

void CameraControlPanel::SendPanelCommand(bool turbo, int entry)
{
    // One snapshot of the target list decides the command (by class) and the target.
    const Rs485Session session = CaptureRs485Session(k_);
    // The class comes from the snapshot, not from a fresh read, so the command and the address it
    // goes to belong to the same target even if the list changes meanwhile.
    PanelKeyContext context;
    context.deviceClass = session.currentClass < kDeviceClassCount ? session.currentClass : 0;
    context.turboOn = turbo;
    context.turboStep = k_.b_TurboStep.load();
    context.userLevelIndex = userLevelIndex(k_.w_UserLevel.load());
    context.model467Family = session.frame.model467Family;
    const HeldBindings held = holdBindings();
    static const ControlBindings kNone;
    // With no record held, the decision still runs against an empty set of bindings and can answer
    // with a message instead of reading a null pointer. The empty set is static, so a reference to
    // it stays valid.
    const PanelSend send = DecidePanelSend(context, entry, held.bindings ? *held.bindings : kNone);
    if (send.kind == PanelSend::Kind::NoProtocol) {
        message(send.messageId);
        return;
    }
    // Outcomes other than NoProtocol and Send end silently: no request and no box.
    if (send.kind != PanelSend::Kind::Send)
        return;
    // The command points into the held bindings. The lambda copies the owner, so the record
    // outlives the request even if the shared one is replaced while it runs.
    const ControlCommand* command = send.command;
    controls::runOffUiThread(
        [&, owner = held.owner] { return SendRs485Command(session, *command, send.repeat, send.flags); });
}

void CameraControlPanel::setKeyImage(int entry, int image)
{
    if (CVtxButton* b = dlg_.panelButton(entry))
        b->SetCurrentImage(image);
}

// The control id doubles as the string id of the tip.
void CameraControlPanel::setKeyTip(int controlId, bool first)
{
    const auto parts = splitTip(uint32_t(controlId));
    if (CVtxButton* b = dlg_.control(controlId))
        b->setToolTip(first ? parts.first : parts.second);
}

void CameraControlPanel::OnTurboButton()
{
    // Flips the flag before touching the images. No request goes out here; the flag takes effect
    // at the next command key that uses turbo.
    const bool on = cameraControlState().turboOn.load() == 0;
    cameraControlState().turboOn = on ? 1 : 0;
    setKeyImage(59, on ? 1 : 0);
    setKeyTip(kIdTurboKey, on);
    for (const PanelImage& image : TurboImages(k_.LayoutMode.load(), on))
        if (CVtxButton* b = dlg_.panelButton(image.entry))
            b->LoadButtonBitmap(image.flat, image.over, image.over, kPanelStylePush);
    // Repaints only the strip from the bottom of the picture to the bottom of the expanded window.
    // With a video bottom of 500 and a window height of 700, that is 200 rows starting at y 500.
    const LayoutView row(k_.LayoutMode.load());
    const LayoutRect window = row.windowExpanded();
    const int top = row.video().bottom;
    dlg_.update(QRect(0, top, window.width(), window.height() - top));
}

// Posts a prepared body with the fixed control parameters and the session cookie. Only a result of
// exactly 1 counts as success.
bool CameraControlPanel::sendBody(const std::vector<uint8_t>& body)
{
    Rs485Params params;
    params.emplace_back("Control", "467E");
    params.emplace_back("MASTER", "1");
    core::AddCookieParam(params, core::CurrentCookie());
    return controls::runOffUiThread([&] { return SendRs485Request(params, body, kRs485AimSeconds); }) == 1;
}

void CameraControlPanel::OnPtzPowerButton()
{
    // The user level is checked before any request or dialog, so a user without the right causes
    // no traffic.
    const bool model467 = core::IsModel467Family(k_.str_ProductID.get());
    if (!PtzPowerAllowed(userLevelIndex(k_.w_UserLevel.load()), model467))
        return;
    core::PtzTargetList& list = k_.C_ControlD;
    // For this family the slave list is read afresh so that the dialog's choice is judged against
    // what the device reports now. A failed read stops here, before the dialog opens.
    if (model467) {
        std::vector<PtzSlaveItem> slaves;
        if (!readSlaves(slaves)) {
            message(core::IDS_SEND_COMMAND_FAILED);
            return;
        }
        for (size_t i = 0; i < slaves.size(); ++i)
            list.SetSlaveAt(int(i), slaves[i].deviceClass, slaves[i].id);
    }

    // One snapshot gives both the current index and the entries, so the two agree. The modulo
    // keeps the index inside the array.
    const core::PtzTargetList::Snapshot before = list.snapshot();
    const bool isMaster =
        (before.entries[before.state.current % core::PtzTargetList::kCapacity].flags & core::kTargetMaster) != 0;
    // Counts the used entries of the same kind that stand before the current one. If the current
    // entry is a slave at index 5 and indexes 2 and 4 hold used slaves, the ordinal is 2. The
    // failure path below needs this value to find the entry again.
    int ordinal = 0;
    {
        const uint16_t kind = isMaster ? core::kTargetMaster : core::kTargetSlave;
        for (int i = 0; i < before.state.current && i < core::PtzTargetList::kCapacity; ++i)
            if ((before.entries[size_t(i)].flags & core::kTargetUsed) && (before.entries[size_t(i)].flags & kind))
                ++ordinal;
    }
    int number = 0;
    // Without a selection function the press is treated as a cancel.
    const int result = runPtzSelect ? runPtzSelect(isMaster, ordinal, number) : kPtzSelectCancel;

    PtzPowerInput in;
    in.currentIsSlave = !isMaster;
    in.dialogResult = result;
    in.number = number;
    // Looks up the class in the live list, which includes the slaves stored a moment ago.
    in.slaveClassAt = [&list](int n) { return list.GetSlaveClassAt(n); };
    in.model467Family = model467;
    in.firmwareNotOlderThan1035 = !core::FirmwareOlderThan("1035", k_.str_FWVersion.get());
    in.ptzCapability = core::TestDeviceCapability(core::kCapabilityPtz) != 0;
    in.pointerMode = k_.b_PointerMode.load();
    const PtzPowerOutcome out = DecidePtzPower(in);

    // A message from the decision ends the press before any key, list or pointer mode has changed.
    if (out.messageId != 0) {
        message(out.messageId);
        return;
    }
    // What the key and the target list show before the choice: a selection the
    // device does not take leaves them so.
    CVtxButton* const key = dlg_.panelButton(60);
    const int keyImageBefore = key ? int(key->core().currentImage()) : -1;
    CVtxButton* const tipKey = dlg_.control(kIdPtzPowerKey);
    const QString tipBefore = tipKey ? tipKey->toolTip() : QString();
    const uint8_t pointerModeBefore = k_.b_PointerMode.load();
    // This runs before the cancel check, so a cancelled dialog can also change the key image. A
    // negative value leaves it alone.
    if (out.keyImage >= 0)
        setKeyImage(60, out.keyImage);
    if (result == kPtzSelectCancel) {
        // The reply is thrown away and the target list stays as it is; only a failure is reported.
        if (out.rereadSlaves) {
            std::vector<PtzSlaveItem> ignored;
            if (!readSlaves(ignored))
                message(core::IDS_SEND_COMMAND_FAILED);
        }
        return;
    }
    if (out.tipOn)
        setKeyTip(kIdPtzPowerKey, *out.tipOn);
    // If both this and selectSlave are set, the slave wins because it is applied second.
    if (out.backToMaster)
        list.MakeCurrent(core::kTargetMaster, 0);
    if (out.selectSlave >= 0)
        list.MakeCurrent(core::kTargetSlave, out.selectSlave);
    // Zero means that the pointer mode stays as it is.
    if (out.pointerMode != 0)
        k_.b_PointerMode = out.pointerMode;
    // The list, key and pointer mode already show the new choice at this point, so a failed
    // request has to undo each of them.
    if (!sendBody(out.body)) {
        // The device still steers the camera it steered: the list, the key, its tip
        // and the pointer mode go back to that one.
        list.MakeCurrent(isMaster ? core::kTargetMaster : core::kTargetSlave, ordinal);
        if (keyImageBefore >= 0)
            setKeyImage(60, keyImageBefore);
        if (tipKey)
            tipKey->setToolTip(tipBefore);
        k_.b_PointerMode = pointerModeBefore;
        k_.w_MarkerCountdown = 2;
        message(core::IDS_SEND_COMMAND_FAILED);
        return;
    }
    // The new target may be of another class, so items and controls are placed again, but only
    // after the request succeeded.
    dlg_.ChangeItemPositionForDeviceModified();
    dlg_.LayoutControls();
}

void CameraControlPanel::OnPowerButton()
{
    const Rs485Session session = CaptureRs485Session(k_);
    const HeldBindings held = holdBindings();
    static const ControlBindings kNone;
    const int cls = session.currentClass < kDeviceClassCount ? session.currentClass : 0;
    // Which power command applies depends on whether reception has started.
    const PanelSend send =
        DecidePowerSend(cls, k_.dw_ReceiveStarted.load() != 0, held.bindings ? *held.bindings : kNone);
    // Unlike the command keys, each outcome other than Send shows its message here.
    if (send.kind != PanelSend::Kind::Send) {
        message(send.messageId);
        return;
    }
    const ControlCommand* command = send.command;
    controls::runOffUiThread([&, owner = held.owner] { return SendRs485Command(session, *command, 1, 0); });
}

CameraControlPanel::HeldBindings CameraControlPanel::holdBindings() const
{
    // A replacement comes without an owner, so whoever supplies it must keep the records alive
    // until the request is done.
    if (bindings)
        return {nullptr, bindings()};
    HeldBindings held;
    // The owner can be empty; the bindings pointer then stays null and callers use their empty
    // set.
    held.owner = holdControlProtocols(k_);
    if (held.owner)
        held.bindings = &held.owner->bindings;
    return held;
}

void CameraControlPanel::OnRetrButton()
{
    auto request = core::SessionRequest(core::kCgiSetRetr);
    // The value to set is worked out from the state the target list holds. This handler does not
    // update that state itself.
    request.AddIntParam("SET", RetrSetValue(k_.C_ControlD.GetRetrState()));
    const core::RequestResult result = controls::runOffUiThread([&] {
        // The status stays inside the worker call, so a refusal and a missing answer lead to the
        // same message.
        core::ReplyStatus status;
        return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0,
                                      &status, sizeof(status), nullptr, 0, nullptr, core::kRequestSeconds,
                                      core::kRequestSeconds, 0);
    });
    if (!result.taken())
        message(core::IDS_SEND_COMMAND_FAILED);
}

void CameraControlPanel::OnPtzHotPoint() { k_.b_PointerMode = ToggledPointerMode(k_.b_PointerMode.load()); }

void CameraControlPanel::OnActionPresetButton()
{
    // A local toggle without a request. The key shows image 1 in preset mode.
    const bool preset = cameraControlState().presetMode.load() == 0;
    cameraControlState().presetMode = preset ? 1 : 0;
    setKeyImage(67, preset ? 1 : 0);
    // The halves are the other way round from turbo: the second half belongs to the mode being on.
    setKeyTip(kIdActionPresetKey, !preset);
}

void CameraControlPanel::createCmosToolBar()
{
    // A second call keeps the existing toolbar and its callback.
    if (m_toolbar)
        return;
    m_toolbar = new CCmosToolBarDialog(&dlg_);
    m_toolbar->OnInitDialog();
    m_toolbar->show();
    QRect workArea = dlg_.workArea();
    // The dialog's work area can still be empty if its set-up has not filled it; the screen's
    // available area then takes its place.
    if (workArea.isEmpty())
        if (const QScreen* screen = dlg_.screen())
            workArea = screen->availableGeometry();
    m_toolbar->placeAtStart(workArea);
    const uintptr_t handle = m_toolbar->handle();
    // The callback holds only the handle by value, no pointer to the panel or the toolbar, and
    // hands the state over as a posted message.
    media::LivePipeline::instance().services().postCmosState = [handle](uint8_t state) {
        platform::PostMessage(handle, core::WM_CMOS_STATE, state);
    };
}

CameraControlPanel* cameraControlPanel(CBrennixDlg& dialog)
{
    // The class declares no Q_OBJECT, so the lookup goes by name as a plain QObject. The cast is
    // right only while no other direct child of the dialog uses that name.
    return static_cast<CameraControlPanel*>(
        dialog.findChild<QObject*>(QString::fromLatin1(kCameraControlPanelName), Qt::FindDirectChildrenOnly));
}

CameraControlPanel* installCameraControl(CBrennixDlg& dialog, core::AppKernel& kernel)
{
    auto* panel = new CameraControlPanel(dialog, kernel);
    panel->install();
    // The toolbar comes last, once the handlers are registered.
    if (core::IsModel650(kernel.str_ProductID.get()))
        panel->createCmosToolBar();
    return panel;
}

} // namespace viewer
