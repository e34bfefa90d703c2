#include "platform/LocalChannel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/sockios.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Bytes.h"

namespace platform {

namespace {
constexpr uint32_t kFrameMagic = 0x4D58564C;
constexpr size_t kHeaderSize = 40;

std::atomic<uint32_t> g_nextSerial{1};

void putU64(uint8_t* p, uint64_t v)
{
    bytes::putU32(p, uint32_t(v));
    bytes::putU32(p + 4, uint32_t(v >> 32));
}
uint64_t getU64(const uint8_t* p) { return uint64_t(bytes::getU32(p)) | (uint64_t(bytes::getU32(p + 4)) << 32); }

std::string handleStem(LocalHandle h)
{
    return std::to_string(localHandleProcess(h)) + "-" + std::to_string(uint32_t(h & 0xFFFFFF));
}

bool processAlive(uint32_t pid) { return pid != 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

bool fillAddress(sockaddr_un& address, const std::string& path)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A sender without an end point of its own is named by its process (number 0).
LocalHandle senderHandle(LocalHandle from) { return from != 0 ? from : LocalHandle(uint32_t(::getpid())) << 24; }

// The folder the senders address, checked as localChannelFolder() checks it once
// for the environment that names it, instead of for every frame: a download posts
// a notice for every block it appends. A send that finds no end point checks the
// folder again, so a folder removed and made anew is taken up.
std::mutex g_sendFolderGuard;
std::string g_sendFolderKey, g_sendFolder;

std::string channelEnvironmentKey()
{
    std::string key;
    for (const char* name : {"CORVEXA_CHANNEL_DIR", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(name);
        key += v ? v : "";
        key += '\0';
    }
    return key;
}

std::string sendFolder(bool recheck)
{
    const std::string key = channelEnvironmentKey();
    {
        std::lock_guard lock(g_sendFolderGuard);
        if (!recheck && key == g_sendFolderKey && !g_sendFolder.empty())
            return g_sendFolder;
    }
    std::string folder = localChannelFolder();
    std::lock_guard lock(g_sendFolderGuard);
    g_sendFolderKey = channelEnvironmentKey(); // a fresh private folder names itself in it
    g_sendFolder = folder;
    return folder;
}

// Posted messages go out through one unbound socket per send time-out, kept open
// for the process: a socket made for every frame costs its creation and the
// kernel's binding of it to an anonymous address on the first send. A child after
// fork makes its own. Frames waiting in a receiver's queue count against the
// sending socket's buffer, so only the small posted messages share one: a data
// copy (up to 4 KB) that a stalled receiver holds must not block posts to others.
constexpr int kSharedSocketQueuedBytes = 32 * 1024;
struct SendSocket {
    int waitMs;
    int fd;
    int users;    // sends in progress on it
    bool retired; // taken by no further send; closed once its sends are done
};
std::mutex g_sendSocketGuard;
pid_t g_sendSocketOwner = 0;
std::vector<SendSocket> g_sendSockets;

// A child forked while another thread held a guard would find it held for ever:
// fork waits until both are free.
void guardSendStateAcrossFork()
{
    static const bool registered = [] {
        ::pthread_atfork(
            [] {
                g_sendFolderGuard.lock();
                g_sendSocketGuard.lock();
            },
            [] {
                g_sendSocketGuard.unlock();
                g_sendFolderGuard.unlock();
            },
            [] {
                g_sendSocketGuard.unlock();
                g_sendFolderGuard.unlock();
            });
        return true;
    }();
    (void)registered;
}

// A socket for one send; give it back with releaseSendSocket.
int sendSocket(int waitMs, bool shared)
{
    guardSendStateAcrossFork();
    waitMs = std::max(waitMs, 0);
    std::lock_guard lock(g_sendSocketGuard);
    if (const pid_t self = ::getpid(); self != g_sendSocketOwner) {
        // The parent's sockets, inherited by this child (which runs one thread now).
        for (const SendSocket& s : g_sendSockets)
            ::close(s.fd);
        g_sendSockets.clear();
        g_sendSocketOwner = self;
    }
    for (SendSocket& s : g_sendSockets) {
        if (!shared || s.retired || s.waitMs != waitMs)
            continue;
        // Receivers that stopped reading hold our frames; past a bound they would
        // fill this socket's buffer and hold up posts to every other end point.
        // The socket is then left to them and a fresh one takes its place.
        int queued = 0;
        if (::ioctl(s.fd, SIOCOUTQ, &queued) == 0 && queued < kSharedSocketQueuedBytes) {
            ++s.users;
            return s.fd;
        }
        s.retired = true;
        break;
    }
    std::erase_if(g_sendSockets, [](const SendSocket& s) {
        if (!s.retired || s.users > 0)
            return false;
        ::close(s.fd);
        return true;
    });
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (waitMs > 0) {
        timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    // A handful of distinct time-outs at most are in use; a caller with ever new
    // ones gets a socket of its own each time rather than an ever longer list.
    if (shared && g_sendSockets.size() < 8)
        g_sendSockets.push_back({waitMs, fd, 1, false});
    return fd;
}

void releaseSendSocket(int fd)
{
    std::lock_guard lock(g_sendSocketGuard);
    for (auto s = g_sendSockets.begin(); s != g_sendSockets.end(); ++s) {
        if (s->fd != fd)
            continue;
        if (--s->users == 0 && s->retired) {
            ::close(s->fd);
            g_sendSockets.erase(s);
        }
        return;
    }
    ::close(fd);
}

bool sendFrame(LocalHandle to, std::span<const uint8_t> frame, int waitMs, bool shared)
{
    if (to == 0)
        return false;
    const int fd = sendSocket(waitMs, shared);
    if (fd < 0)
        return false;
    const int flags = MSG_NOSIGNAL | (waitMs > 0 ? 0 : MSG_DONTWAIT);
    ssize_t n = -1;
    for (bool recheck : {false, true}) {
        const std::string folder = sendFolder(recheck);
        sockaddr_un address;
        if (folder.empty() || !fillAddress(address, folder + handleStem(to) + ".sock"))
            break;
        do {
            n = ::sendto(fd, frame.data(), frame.size(), flags, reinterpret_cast<const sockaddr*>(&address),
                         sizeof address);
        } while (n < 0 && errno == EINTR);
        if (n >= 0 || (errno != ENOENT && errno != ECONNREFUSED))
            break;
    }
    releaseSendSocket(fd);
    return n == ssize_t(frame.size());
}

std::string sanitizedClass(const std::string& name)
{
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
            out += c;
    out.resize(std::min<size_t>(out.size(), 32));
    return out.empty() ? "Window" : out;
}
} // namespace

namespace {
// Only a folder of our own that nobody else can enter is used: the end points
// would otherwise be reachable, or replaceable, by other users.
bool privateFolderOfOurs(const std::string& folder, uid_t owner)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner && (st.st_mode & 0077) == 0;
}

std::mutex g_folderGuard;

// The system's temporary folder (TMPDIR when set), ending with '/'.
std::string temporaryFolder()
{
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir == '/' ? dir : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}
} // namespace

std::string localChannelFolder()
{
    const uid_t owner = ::getuid();
    auto usable = [owner](std::string folder) -> std::string {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && privateFolderOfOurs(folder, owner))
            return folder + "/";
        return {};
    };
    // A folder named explicitly (also the one a parent made below) is used or refused.
    if (const char* dir = std::getenv("CORVEXA_CHANNEL_DIR"); dir && *dir)
        return usable(dir);
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    const std::string fixed = run && *run ? std::string(run) + "/corvexa-channel"
                                          : temporaryFolder() + "corvexa-channel-" + std::to_string(owner);
    if (std::string folder = usable(fixed); !folder.empty())
        return folder;

    // The fixed folder is someone else's (another user made it first in the shared
    // temporary folder), open to others, or no folder: a private folder of a fresh
    // name instead. The programs this process starts inherit its name, so they meet
    // in it.
    std::lock_guard lock(g_folderGuard);
    if (const char* dir = std::getenv("CORVEXA_CHANNEL_DIR"); dir && *dir)
        return usable(dir); // another thread made it meanwhile
    std::string pattern = temporaryFolder() + "corvexa-channel-" + std::to_string(owner) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr || !privateFolderOfOurs(pattern, owner))
        return {};
    ::setenv("CORVEXA_CHANNEL_DIR", pattern.c_str(), 1);
    return pattern + "/";
}

namespace {
void encodeLocalHeader(const LocalFrame& frame, size_t count, uint8_t* out)
{
    const bool copy = frame.type == LocalFrame::Type::CopyData;
    bytes::putU32(out, kFrameMagic);
    bytes::putU32(out + 4, uint32_t(frame.type));
    putU64(out + 8, frame.from);
    bytes::putU32(out + 16, copy ? frame.copyKind : frame.message);
    bytes::putU32(out + 20, uint32_t(count));
    putU64(out + 24, frame.wParam);
    putU64(out + 32, uint64_t(frame.lParam));
}
} // namespace

std::vector<uint8_t> encodeLocalFrame(const LocalFrame& frame)
{
    const bool copy = frame.type == LocalFrame::Type::CopyData;
    const size_t count = copy ? std::min(frame.bytes.size(), kMaxCopyBytes) : 0;
    std::vector<uint8_t> out(kHeaderSize + count, 0);
    encodeLocalHeader(frame, count, out.data());
    if (count)
        std::memcpy(out.data() + kHeaderSize, frame.bytes.data(), count);
    return out;
}

std::optional<LocalFrame> parseLocalFrame(std::span<const uint8_t> b)
{
    if (b.size() < kHeaderSize || bytes::getU32(b.data()) != kFrameMagic)
        return std::nullopt;
    LocalFrame f;
    const uint32_t type = bytes::getU32(b.data() + 4);
    const uint32_t count = bytes::getU32(b.data() + 20);
    f.from = getU64(b.data() + 8);
    f.wParam = getU64(b.data() + 24);
    f.lParam = int64_t(getU64(b.data() + 32));
    if (type == uint32_t(LocalFrame::Type::Message)) {
        if (b.size() != kHeaderSize || count != 0)
            return std::nullopt;
        f.type = LocalFrame::Type::Message;
        f.message = bytes::getU32(b.data() + 16);
        return f;
    }
    if (type == uint32_t(LocalFrame::Type::CopyData)) {
        if (count > kMaxCopyBytes || b.size() != kHeaderSize + count)
            return std::nullopt;
        f.type = LocalFrame::Type::CopyData;
        f.copyKind = bytes::getU32(b.data() + 16);
        f.bytes.assign(b.begin() + kHeaderSize, b.end());
        return f;
    }
    return std::nullopt;
}

LocalEndPoint::LocalEndPoint(const std::string& className)
{
    const std::string folder = localChannelFolder();
    if (folder.empty())
        return;
    buffer_.resize(kHeaderSize + kMaxCopyBytes + 1);
    const uint32_t serial = g_nextSerial.fetch_add(1) & 0xFFFFFF;
    handle_ = (LocalHandle(uint32_t(::getpid())) << 24) | serial;
    path_ = folder + handleStem(handle_) + ".sock";
    sockaddr_un address;
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int on = 1;
    bool ok = fd_ >= 0 && wakeFd_ >= 0 && fillAddress(address, path_);
    if (ok) {
        ::unlink(path_.c_str()); // a stale end point of a dead process with our id
        ok = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::chmod(path_.c_str(), 0600) == 0 && ::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
    }
    if (ok) {
        std::ofstream(folder + handleStem(handle_) + ".class") << sanitizedClass(className);
        return;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    handle_ = 0;
}

LocalEndPoint::~LocalEndPoint()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
        ::unlink((path_.substr(0, path_.size() - 5) + ".class").c_str());
    }
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void LocalEndPoint::wake()
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

std::optional<LocalFrame> LocalEndPoint::receive(int timeoutMs)
{
    if (fd_ < 0)
        return std::nullopt;
    std::vector<uint8_t>& buffer = buffer_;
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || (fds[1].revents & POLLIN))
            return std::nullopt;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return std::nullopt;
        }
        const ucred* cred = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
                cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        std::optional<LocalFrame> frame;
        if (!(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
            frame = parseLocalFrame(std::span<const uint8_t>(buffer.data(), size_t(n)));
        // The sender's handle must name the process the kernel says sent the frame.
        if (frame && cred && cred->uid == ::getuid() && frame->from != 0
            && localHandleProcess(frame->from) == uint32_t(cred->pid))
            return frame;
        ++dropped_;
    }
}

bool PostLocalMessage(LocalHandle to, uint32_t message, uint64_t wParam, int64_t lParam, LocalHandle from, int waitMs)
{
    LocalFrame f;
    f.type = LocalFrame::Type::Message;
    f.from = senderHandle(from);
    f.message = message;
    f.wParam = wParam;
    f.lParam = lParam;
    uint8_t wire[kHeaderSize];
    encodeLocalHeader(f, 0, wire);
    return sendFrame(to, wire, waitMs, true);
}

bool SendLocalCopyData(LocalHandle to, uint32_t kind, std::span<const uint8_t> bytes, LocalHandle from)
{
    if (bytes.size() > kMaxCopyBytes)
        return false;
    LocalFrame f;
    f.type = LocalFrame::Type::CopyData;
    f.from = senderHandle(from);
    f.wParam = f.from;
    f.copyKind = kind;
    f.bytes.assign(bytes.begin(), bytes.end());
    return sendFrame(to, encodeLocalFrame(f), kLocalSendWaitMs, false);
}

bool isLocalWindow(LocalHandle handle)
{
    const std::string folder = localChannelFolder();
    struct stat st {};
    return handle != 0 && !folder.empty() && processAlive(localHandleProcess(handle))
        && ::stat((folder + handleStem(handle) + ".sock").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::vector<LocalWindowInfo> listLocalWindows()
{
    std::vector<LocalWindowInfo> out;
    const std::string folder = localChannelFolder();
    if (folder.empty())
        return out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        unsigned long pid = 0, serial = 0;
        char tail[8] = {};
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".sock") != 0
            || std::sscanf(name.c_str(), "%lu-%lu%7s", &pid, &serial, tail) != 3 || std::strcmp(tail, ".sock") != 0)
            continue;
        const LocalHandle h = (LocalHandle(pid) << 24) | (serial & 0xFFFFFF);
        if (!processAlive(uint32_t(pid))) {
            // Left behind by a process that ended without closing its end point.
            ::unlink((folder + name).c_str());
            ::unlink((folder + handleStem(h) + ".class").c_str());
            continue;
        }
        LocalWindowInfo info{h, {}};
        std::ifstream(folder + handleStem(h) + ".class") >> info.className;
        out.push_back(std::move(info));
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const LocalWindowInfo& a, const LocalWindowInfo& b) {
        return localHandleProcess(a.handle) != localHandleProcess(b.handle)
            ? localHandleProcess(a.handle) < localHandleProcess(b.handle)
            : (a.handle & 0xFFFFFF) < (b.handle & 0xFFFFFF);
    });
    return out;
}

NamedFileLock::NamedFileLock(const std::string& name)
{
    const std::string folder = localChannelFolder();
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos || name.size() > 64)
        return;
    fd_ = ::open((folder + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

NamedFileLock::~NamedFileLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool NamedFileLock::lock()
{
    if (fd_ < 0)
        return false;
    int r;
    do {
        r = ::flock(fd_, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool NamedFileLock::tryLock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

void NamedFileLock::unlock()
{
    if (fd_ >= 0)
        ::flock(fd_, LOCK_UN);
}

} // namespace platform
