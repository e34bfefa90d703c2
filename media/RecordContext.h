#pragma once
// What the recorders need from the rest of the program, handed in by whoever
// builds them (the application record in the program, a fixture in the tests).
// Every member may be left empty; an empty function gives the neutral value.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "core/StringTable.h"
#include "media/RecordFile.h"

namespace media {

// Operator-visible texts of the recorders (beside their string-table ids).
inline constexpr const char* kTextCreateRecordFileFailed =
    "Create record file is failed.Check your directory is correct or not";
inline constexpr const char* kTextWriteRecordFileFailed = "Write record file is failed";
inline constexpr const char* kTextCreateScheduleFileFailed = "Create schedule record file is failed";

// An operator's text followed, on a line of its own, by why it failed; the text
// alone without a reason.
inline std::string failureText(std::string_view text, std::string_view reason)
{
    std::string out(text);
    if (!reason.empty())
        out.append("\n").append(reason);
    return out;
}
// The same with the system's words for the error that caused it ("No space left on
// device").
inline std::string failureText(std::string_view text, int error)
{
    return failureText(text, error != 0 ? std::string_view(std::strerror(error)) : std::string_view());
}

struct RecordContext {
    std::function<std::string()> serverName; // "Server Name" setting
    std::function<std::string()> userName;   // "Username" setting
    std::function<std::string()> sessionId;  // the session cookie text g_szCookie
    std::function<uint8_t()> streamType;     // b_StreamType: 0 JPEG, 4 MPEG-4
    std::function<SystemTime()> localTime;   // the PC's local time (tests inject a clock)
    std::function<uint32_t()> tickCount;     // millisecond tick count (schedule recorder)
    // One bare line for the rolling trace log.
    std::function<void(const std::string&)> trace;
    // A message box for the operator, posted to the viewer (string id and its text).
    std::function<void(uint32_t stringId, const std::string& text)> messageBox;
    // CAlarmRecord::Quit: clear the parser's m_wAlarmData and the alarm-number text.
    std::function<void()> clearAlarmState;
    // The manual recorder ended its recording by itself (a write or a file that
    // failed), not at the operator's request: the record button shows it.
    std::function<void()> recordingEnded;

    std::string server() const { return serverName ? serverName() : std::string(); }
    std::string user() const { return userName ? userName() : std::string(); }
    std::string session() const { return sessionId ? sessionId() : std::string(); }
    uint8_t stream() const { return streamType ? streamType() : 0; }
    SystemTime now() const { return localTime ? localTime() : localTimeNow(); }
    uint32_t ticks() const;
    void traceLine(const std::string& line) const
    {
        if (trace)
            trace(line);
    }
    void report(uint32_t id, const std::string& text) const
    {
        if (messageBox)
            messageBox(id, text);
    }
    void endedByItself() const
    {
        if (recordingEnded)
            recordingEnded();
    }
};

} // namespace media
