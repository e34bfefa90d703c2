#pragma once
// What the control panel's keys do, as functions of the current target's class, the
// key and the session's switches; no widgets here. The main window's handlers
// (CameraControlPanel) carry out the answers: send, show a message, change a key's
// picture or tool-tip, change the target list.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/StringTable.h"
#include "viewer/model/PanelTable.h"

namespace viewer {

struct ControlCommand;

// Control ids of the keys that do not send a control-file command.
constexpr int kIdMenuKey = 8242;
constexpr int kIdTurboKey = 8310;
constexpr int kIdPowerKey = 8311;
constexpr int kIdPtzPowerKey = 8312;
constexpr int kIdRetrKey = 8331;
constexpr int kIdHotPointKey = 8352;
constexpr int kIdActionPresetKey = 8356;
constexpr int kMenuRetr = 32781;
constexpr int kMenuHotPoint = 32782;

// Entries whose command repeats with the turbo step while turbo is on.
bool panelEntryUsesTurbo(int entry);

// A command key (SendPanelCommand).
struct PanelSend {
    enum class Kind { Send, NoProtocol, Ignored } kind = Kind::Ignored;
    const ControlCommand* command = nullptr;
    uint8_t repeat = 1;
    uint16_t flags = 0; // the entry's flags word (0x200: no PELCO pair)
    uint32_t messageId = 0;
};

struct PanelKeyContext {
    int deviceClass = 0;
    bool turboOn = false;
    uint8_t turboStep = 5;
    int userLevelIndex = 3; // 0 supervisor, 1 high user, 2 guest, 3 normal user
    bool model467Family = false;
};

// The send of the entry's command for the class, or why nothing goes out. MENU (8242)
// is ignored for a guest or normal user of a 467E-family device.
PanelSend DecidePanelSend(const PanelKeyContext& context, int entry, const ControlBindings& bindings);
// The power key: the class's power command with repeat 1 and flags 0; 4034 while no
// stream is received, 4093 without a bound record.
PanelSend DecidePowerSend(int deviceClass, bool receiving, const ControlBindings& bindings);

// The turbo key's pictures after a toggle: the four arrows and zoom/focus.
struct PanelImage {
    int entry = 0;
    std::string flat;
    std::string over; // focus and selected
};
std::vector<PanelImage> TurboImages(int layoutMode, bool turboOn);

// Pan-tilt power key after the PTZ selection dialog.
struct PtzPowerInput {
    bool currentIsSlave = false;
    int dialogResult = 2;                     // 1 OK, 2 CANCEL, 20 ESC
    int number = 0;                           // typed number (result 1)
    std::function<uint8_t(int)> slaveClassAt; // class of the n-th used PTZ slave, 0 when none
    bool model467Family = false;
    bool firmwareNotOlderThan1035 = false;
    bool ptzCapability = false; // capability mask bit 0x2
    uint8_t pointerMode = 1;
};
struct PtzPowerOutcome {
    uint32_t messageId = 0;    // shown; nothing else happens then
    bool rereadSlaves = false; // CANCEL on a 467E-family device: "/PTZReset.cgi" once more
    int keyImage = -1;         // the key's picture, -1 unchanged
    std::optional<bool> tipOn; // tooltip "PTZ_CONTROL_ON" (true) or "PTZ_CONTROL_OFF" (false)
    bool backToMaster = false; // MakeCurrent(masters, 0)
    int selectSlave = -1;      // MakeCurrent(PTZ slaves, n)
    uint8_t pointerMode = 0;   // new pointer mode, 0 unchanged
    std::vector<uint8_t> body; // the RS-485 body to send, empty: nothing
};
PtzPowerOutcome DecidePtzPower(const PtzPowerInput& in);
// Whether the pan-tilt power key does anything at all (guests and normal users of a
// 467E-family device may not switch it).
bool PtzPowerAllowed(int userLevelIndex, bool model467Family);

// R.E.T.R. key: the SET value (0 while the device reports R.E.T.R. on).
int RetrSetValue(uint8_t retrState);
// Click-to-aim mode key: 1 <-> 2, other values stay.
uint8_t ToggledPointerMode(uint8_t mode);

} // namespace viewer
