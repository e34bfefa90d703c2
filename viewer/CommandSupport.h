#pragma once
// What the main window's command files share: the device request of a command
// (run off the GUI thread) and the usual checks.

#include <string>

#include "core/AppKernel.h"
#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace viewer {

// A request of the main window's commands: Cookie first when the session has one.
inline core::CgiRequest commandRequest(uint8_t command)
{
    auto request = core::SessionRequest(command);
    return request;
}

// Sends it with 15 s to send and 15 s to receive, off the GUI thread; the reply
// text (at most the reply capacity) goes to reply when given, the status of a reply
// other than 200 to status when given. 1 or 0.
inline int sendCommandRequest(const core::CgiRequest& request, std::string* reply = nullptr,
                              core::ReplyStatus* status = nullptr)
{
    return controls::runOffUiThread([&request, reply, status] {
        std::string text;
        const int ok = core::SendTextRequest(request, text, core::kReplyChars, status, core::kRequestSeconds,
                                             core::kRequestSeconds)
                           .taken()
            ? 1
            : 0;
        if (ok != 0 && reply)
            *reply = std::move(text);
        return ok;
    });
}

// What the operator reads when a request failed: a device that answered with another
// status than 200 refused it ("Send command to device is failed !!"); only a request
// that got no answer timed out ("Send command timeout").
inline uint32_t failedRequestMessage(const core::ReplyStatus& status)
{
    return status.httpStatus != 0 ? core::IDS_SEND_COMMAND_FAILED : core::IDS_SEND_COMMAND_TIMEOUT;
}

inline bool videoRunning(const core::AppKernel& k) { return k.dw_VideoRunning.load() != 0; }

} // namespace viewer
