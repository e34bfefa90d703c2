#pragma once
// One request and reply with the device's CGI server: a fresh TCP connection to
// the settings' server and web port, one HTTP/1.1 GET with the fixed header lines
// (and an optional binary body), status 200 as the only success, and the body
// that Content-Length announces.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/HttpReply.h"
#include "core/RequestResult.h"
#include "platform/Sync.h"

namespace core {

class CBlockingSocket;
class CSettingINI;
class CgiRequest;

// The caller's status record: the second word receives the HTTP status of a
// reply other than 200 (202: the device accepts no further user). The sender
// never writes the first word.
struct ReplyStatus {
    uint32_t reserved = 0;
    uint32_t httpStatus = 0;
};

// The device's new web port and address, left by the network page's Apply for
// the next successful request: the next reply with status 200 moves them into
// the settings, so the request after it reaches the device where it now is.
class PendingNetworkSettings {
public:
    // Both flags down (the first step of the network page's Apply).
    void clear();
    // Raises the pending web port; false, and nothing pending, outside 1 to 65535.
    bool setWebPort(int port);
    // Raises the pending address; an empty text leaves nothing pending.
    void setAddress(const std::string& text);

    bool isPortPending() const;
    uint16_t webPort() const;
    bool isAddressPending() const;
    std::string address() const;

    // Moves the raised values into the settings and lowers the flags.
    void applyTo(CSettingINI& settings);

private:
    mutable std::mutex mutex_;
    bool portPending_ = false;
    uint16_t webPort_ = 0;
    bool addressPending_ = false;
    std::string address_;
};

extern PendingNetworkSettings g_PendingNetworkSettings;

// The value of every request's Host header: the PC's own IPv4 address (not the
// device's). Taken from the interfaces on first use unless set before.
std::string HostHeaderText();
void SetHostHeaderText(std::string text);

// A request and its reply header are held in 4,096 bytes, as the device expects;
// a request that would not fit is refused.
inline constexpr uint32_t kRequestBufferSize = 4096;
inline constexpr int kHeaderReceiveLimit = kReplyHeaderReceiveLimit;
inline constexpr int kHeaderPieceSize = kReplyHeaderPieceSize;

// Lets another thread end the requests of one thread at once: while installed on a
// thread (RequestCancelScope), cancel() shuts down the request in flight and makes
// every later request of that thread fail without connecting. It also ends a pause
// of that thread (PauseUnlessCancelled) and its waits for another thread's answer
// (WaitUnlessCancelled and the like) at once.
class RequestCancel {
public:
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    // Waits ms, or less when cancel() comes first; true when cancelled.
    bool pause(uint32_t ms);

private:
    friend class ActiveRequest;
    friend int WaitAnyUnlessCancelled(std::initializer_list<platform::Waitable*> objects, uint32_t ms);
    friend class CancelStopToken;
    std::mutex mutex_;
    std::condition_variable cancelledChanged_;                            // signalled by cancel()
    platform::Event cancelledEvent_{platform::EventReset::Manual, false}; // set by cancel()
    std::stop_source stopped_;                                            // stopped by cancel()
    CBlockingSocket* active_ = nullptr;
    std::atomic<bool> cancelled_{false};
};

class RequestCancelScope {
public:
    explicit RequestCancelScope(RequestCancel& cancel);
    ~RequestCancelScope();
    RequestCancelScope(const RequestCancelScope&) = delete;
    RequestCancelScope& operator=(const RequestCancelScope&) = delete;

private:
    RequestCancel* previous_;
};

// True when the RequestCancel installed on the calling thread has been cancelled: a
// request of this thread that failed was shut down, not timed out or refused.
bool currentRequestCancelled();

// A pause between the requests of one piece of work (after a device changed its
// address, between two pages of a list): waits ms, or less when the RequestCancel
// installed on the calling thread is cancelled (the program's quit), so that no
// pause outlasts the quit. A plain wait on a thread without one. true when cancelled.
bool PauseUnlessCancelled(uint32_t ms);

// The program's quit: cancelled once the program is asked to end (with the device
// requests of the windows, controls::quitOffUiCalls) and never taken back. It is
// installed on no thread and so shuts down no request; it ends the waits below on
// every thread, so that no wait for another thread on the way to the program's end
// (the release of the session, DISCONNECT) outlasts the quit.
RequestCancel& ProgramQuit();

// WaitAnyUnlessCancelled's result when the cancel ended the wait.
inline constexpr int kWaitCancelled = -2;

// A wait for another thread's answer (a thread asked to stop, a tear-down or rebuild
// asked for): up to ms for one of objects, as platform::waitAny, or less when the
// RequestCancel installed on the calling thread or the program's quit is cancelled
// first. The index of the object (taken as platform::waitAny takes it; an object
// signalled together with the cancel counts), platform::kWaitTimeout, or
// kWaitCancelled.
int WaitAnyUnlessCancelled(std::initializer_list<platform::Waitable*> objects, uint32_t ms);
// The same for one event: true when the event came.
bool WaitUnlessCancelled(platform::Event& event, uint32_t ms);

// The RequestCancel installed on the constructing thread and the program's quit as
// one stop token, for a wait on a std::condition_variable_any that must end with
// them: the token is stopped once either is cancelled (at once when one already is).
class CancelStopToken {
public:
    CancelStopToken();
    CancelStopToken(const CancelStopToken&) = delete;
    CancelStopToken& operator=(const CancelStopToken&) = delete;
    std::stop_token token() const { return source_.get_token(); }

private:
    struct Relay {
        std::stop_source* source;
        void operator()() const noexcept { source->request_stop(); }
    };
    std::stop_source source_;
    std::optional<std::stop_callback<Relay>> program_, thread_;
};

// Sends one request and reads its reply: Taken for a reply with status 200 whose
// body (when read) arrived whole and fits, Refused for another status, Incomplete
// for a body cut short, too long or of an unreadable length, NoAnswer for every
// other end (no connection, a time-out, a cancel, a request refused before it was
// sent).
//
// command: the CgiCommandTable row; 0 ("/Login.cgi") stores a typed host name and
//   replaces the server text by the resolved address; 13 ("/Reboot.cgi") waits
//   kRebootReplySeconds for a status line only: a device that restarts may close
//   or never answer, which counts as taken; a status other than 200 is a refusal. url/urlLength: path and query from
//   CgiRequest; a URL that does not start with "/" or holds CR, LF or NUL is refused before anything is sent.
// body/bodyLength: sent after the header (with a Content-Length line); null for none.
// status: receives a status other than 200; may be null. statusSize is not used.
// reply/replyCapacity/replyLength: the caller's buffer, its size in bytes and the
//   number of body bytes placed in it; reply null: the body is not read. The body
//   is stored only when it arrived whole and fits: a body cut short of its
//   Content-Length, or longer than replyCapacity, fails and leaves buffer and length
//   untouched. Callers that read the reply as text pass one byte less than their
//   (cleared) buffer, or use SendTextRequest.
// sendSeconds/receiveSeconds: bound of each wait for writability / of each receive.
// showStatus: 1 with command 0 puts "Create connection is time out" into the main
//   dialog's status line when the connection fails.
RequestResult VardoSendCommand(uint8_t command, const char* url, uint32_t urlLength, const void* body,
                               uint32_t bodyLength, ReplyStatus* status, uint32_t statusSize, void* reply,
                               uint32_t replyCapacity, uint32_t* replyLength, uint16_t sendSeconds,
                               uint16_t receiveSeconds, uint16_t showStatus);

// Sends a request built by CgiRequest and takes its body as text of at most
// maxChars characters (the text ends at a NUL byte, as the device's replies are
// zero-terminated text). reply changes only once taken.
RequestResult SendTextRequest(const CgiRequest& request, std::string& reply, uint32_t maxChars, ReplyStatus* status,
                              uint16_t sendSeconds, uint16_t receiveSeconds);

// Time-outs the callers pass, in seconds.
inline constexpr uint16_t kRequestSeconds = 15;
inline constexpr uint16_t kSysCfgReadSeconds = 45;
inline constexpr uint16_t kCameraCommandSeconds = 20;
// How long "/Reboot.cgi" waits for a status line before it takes the request as sent.
inline constexpr uint16_t kRebootReplySeconds = 3;

// 2 when every character is a decimal digit or '.' (also for an empty text): a dotted
// address; 1 otherwise: a host name to look up.
inline constexpr int kHostTextName = 1;
inline constexpr int kHostTextDotted = 2;
int HostTextKind(std::string_view text);

} // namespace core
