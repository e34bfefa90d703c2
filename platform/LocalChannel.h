#pragma once
// Messages between the client and the playback program, a separate process of the
// same user. Each window that takes part owns an end point: an AF_UNIX datagram
// socket in the user's runtime folder ("$XDG_RUNTIME_DIR/corvexa-channel", or
// "$TMPDIR/corvexa-channel-<uid>" with /tmp as TMPDIR's default; mode 0700, the
// sockets 0600). A LocalHandle names
// an end point; it carries the owner's process id, so a finder can list the end
// points of one process.
//
// Two kinds of frame travel between end points:
//   posted message   a window message: number, wParam, lParam (fixed size)
//   data copy        a kind and up to kMaxCopyBytes bytes
// Every frame carries the sender's handle. The receiver checks the sender's
// credentials the kernel attaches (SCM_CREDENTIALS): a frame from another user, or
// whose handle names another process than the one that sent it, is dropped, and so
// is a frame of the wrong size or an unknown type.
//
// The named mutex of the backup file becomes a lock file in the same folder
// (NamedFileLock): both processes lock it around each append and each read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// 0 names no end point. Bits 63-24: the process id; bits 23-0: the end point's
// number within its process.
using LocalHandle = uint64_t;

inline constexpr size_t kMaxCopyBytes = 4096;

inline uint32_t localHandleProcess(LocalHandle h) { return uint32_t(h >> 24); }

// The folder of the end points and lock files; created (0700) when missing. When the
// fixed folder exists but belongs to someone else, is open to others or is no folder,
// a private folder "corvexa-channel-<uid>-XXXXXX" is made in the temporary folder
// instead and named in CORVEXA_CHANNEL_DIR, which the programs started afterwards
// inherit. A folder named in CORVEXA_CHANNEL_DIR is used as it is, or refused (empty)
// when it is not a private folder of ours.
std::string localChannelFolder();

struct LocalFrame {
    enum class Type : uint32_t { Message = 1, CopyData = 2 };
    Type type = Type::Message;
    LocalHandle from = 0;
    // Type::Message
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    // Type::CopyData (wParam carries the sender's window as in a posted message)
    uint32_t copyKind = 0;
    std::vector<uint8_t> bytes;
};

// The wire forms, for the end point and its tests. parseLocalFrame returns nothing
// for a frame of the wrong size, magic or type.
std::vector<uint8_t> encodeLocalFrame(const LocalFrame& frame);
std::optional<LocalFrame> parseLocalFrame(std::span<const uint8_t> bytes);

class LocalEndPoint {
public:
    // className: a short name (letters, digits, '_'; at most 32) that a finder lists.
    explicit LocalEndPoint(const std::string& className = "Window");
    ~LocalEndPoint();
    LocalEndPoint(const LocalEndPoint&) = delete;
    LocalEndPoint& operator=(const LocalEndPoint&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    LocalHandle handle() const { return handle_; }

    // Waits up to timeoutMs (negative: without limit) for a valid frame; frames that
    // fail the checks are dropped and counted. Nothing on a time-out or after wake().
    std::optional<LocalFrame> receive(int timeoutMs);
    // Ends a receive in progress at once (and every later one), from any thread.
    void wake();
    uint64_t droppedFrames() const { return dropped_; }

private:
    int fd_ = -1;
    int wakeFd_ = -1;
    LocalHandle handle_ = 0;
    std::string path_;
    uint64_t dropped_ = 0;
    std::vector<uint8_t> buffer_; // one frame, kept between receives
};

// Posts a message to an end point; false when it does not exist or its queue is full.
// Posts of a process share a socket kept open; the folder is checked on the first
// send (and again when a send finds no end point), not for every message.
// from 0: the sending process without an end point of its own (its number 0).
// waitMs: how long to wait when the receiver's queue is full (0: fail at once).
inline constexpr int kLocalSendWaitMs = 2000;
bool PostLocalMessage(LocalHandle to, uint32_t message, uint64_t wParam, int64_t lParam, LocalHandle from,
                      int waitMs = kLocalSendWaitMs);
// The data copy (WM_COPYDATA): kind and bytes; false as above or above kMaxCopyBytes.
bool SendLocalCopyData(LocalHandle to, uint32_t kind, std::span<const uint8_t> bytes, LocalHandle from);
// Whether the end point still exists and its process lives.
bool isLocalWindow(LocalHandle handle);

// The live end points of the folder, oldest first: handle and class name.
struct LocalWindowInfo {
    LocalHandle handle = 0;
    std::string className;
};
std::vector<LocalWindowInfo> listLocalWindows();

// A named mutex shared by processes of the same user: an exclusive lock on the file
// "<name>.lock" of the channel folder. lock() waits without limit.
class NamedFileLock {
public:
    explicit NamedFileLock(const std::string& name);
    ~NamedFileLock();
    NamedFileLock(const NamedFileLock&) = delete;
    NamedFileLock& operator=(const NamedFileLock&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool lock();
    // Takes the lock only when it is free at once.
    bool tryLock();
    void unlock();

private:
    int fd_ = -1;
};

} // namespace platform
