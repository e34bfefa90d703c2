#pragma once
// Sends "/RS485Cmd.cgi": a control-file command (panel keys, power key) or the
// click-to-aim packet, addressed to the current entry of the camera target list.
// The body and the query are built from one snapshot of the target list, taken under
// its lock, so a receive or decode thread that changes the list meanwhile cannot mix
// two versions of it into one request.
//
// The sends block for up to their time-outs: callers on the user-interface thread run
// them through controls::runOffUiThread. Messages for the operator go to the viewer
// hooks' message box, which any thread may call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/PtzTargetList.h"
#include "core/StringTable.h"
#include "viewer/model/Rs485Command.h"

namespace core {
struct AppKernel;
struct DisplayState;
} // namespace core

namespace viewer {

// Send and receive time-outs in seconds.
constexpr uint16_t kRs485PanelSeconds = 20;
constexpr uint16_t kRs485AimSeconds = 15;

// Everything a request reads of the session, taken at once.
struct Rs485Session {
    Rs485FrameContext frame;
    Rs485Target target;
    uint8_t currentId = 0;
    uint8_t currentClass = 0;
    std::string cookie;
};

struct Rs485SessionInputs {
    std::string_view product;
    uint8_t multiChannel = 0;
    int userLevelIndex = 3;
    bool presetMode = false;
    uint32_t framingSelector = 0;
    std::string cookie;
};

// The session as a snapshot of the target list and the inputs show it.
Rs485Session MakeRs485Session(const core::PtzTargetList::Snapshot& list, const Rs485SessionInputs& inputs);
// The same from the shared record, the session cookie and the panel's switches.
Rs485Session CaptureRs485Session(const core::AppKernel& kernel);

// Sends one "/RS485Cmd.cgi" with the parameters and body; 1 on status 200.
int SendRs485Request(const Rs485Params& params, const std::vector<uint8_t>& body, uint16_t seconds);

// A control-file command: 1 when the device answered 200. A template that is empty or
// outside the format shows message 4084 and sends nothing; a failed send shows 4065.
int SendRs485Command(const core::AppKernel& kernel, const ControlCommand& command, uint8_t repeat, uint16_t flags);
// The same on a given session (tests and the sweep).
int SendRs485Command(const Rs485Session& session, const ControlCommand& command, uint8_t repeat, uint16_t flags);

// The click-to-aim request for cell (column + 16 x row of the 16 x 12 grid): 1 on
// status 200, which also lets the painter draw the click marker on the next four
// frames; 0 and message 4065 on failure.
int SendPtzAimRequest(const Rs485Session& session, uint8_t cell, core::DisplayState& display);

// SendPanelCommand for callers outside the panel (the detection page shows a channel
// this way): the command of panel entry for the current target's class from the
// shared record's control file, repeat by turbo, the entry's flags. Message 4093
// when the class has no record. Blocks for the request: run it off the UI thread.
int SendPanelCommand(core::AppKernel& kernel, bool turbo, int entry);

} // namespace viewer
