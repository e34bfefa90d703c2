// A stand-in for the playback program, for tests and trials: it logs its
// arguments, and with "DYNAMICLOAD=1" it registers a window on the local message
// channel, answers the client's hello, and reads the growing backup file as the
// client's data notices arrive. Other command lines read the named file once.
//
// Environment:
//   VENTRIX_LOG        log file (default "Ventrix.log" beside the program), appended:
//                      ARGS, WINDOW, MSG <hex> <wParam> <lParam>, COPY <kind> <text>,
//                      READ <bytes> <total> <monotonic ns>, EXIT <reason>
//   VENTRIX_COPY       every byte read is appended to this file as well
//   VENTRIX_NOTICE_KB  the notice size the player asks for (default 0 = 100 KB)
//   VENTRIX_STAY       1: keep running after a download finished (default: exit)
//   VENTRIX_IDLE_MS    exit after this long without a message (default 60000)
//   VENTRIX_CLIENT_PID the process the player answers (the client sets it for the
//                      programs it starts); without it, the first process that sends
//                      a frame. Frames of any other process are dropped (IGNORED <pid>).
//
// Files are read only inside the folders of the paths on the command line; a file
// sent later from elsewhere is refused (REFUSED <path>).

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/model/PlayerMessages.h"
#include "platform/LocalChannel.h"

namespace {

std::string envText(const char* name, const std::string& fallback = {})
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string programFolder()
{
    char buf[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, size_t(n)) : "./";
    return exe.substr(0, exe.rfind('/') + 1);
}

// The real folder of a path (links resolved), or nothing when it does not exist.
std::optional<std::string> realFolder(const std::string& path)
{
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr)
        return std::nullopt;
    std::string folder = buf;
    struct stat st {};
    if (::stat(buf, &st) != 0)
        return std::nullopt;
    if (!S_ISDIR(st.st_mode))
        folder = folder.substr(0, folder.rfind('/'));
    return folder.empty() ? "/" : folder;
}

// The folders the client hands over: those of the paths on the command line.
class FolderGate {
public:
    void allowFolderOf(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        if (auto f = realFolder(slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash)))
            folders_.push_back(*f);
    }
    // The file (that may not exist yet) lies in one of the folders or below.
    bool allows(const std::string& file) const
    {
        const size_t slash = file.rfind('/');
        std::optional<std::string> folder;
        if (struct stat st{}; ::stat(file.c_str(), &st) == 0)
            folder = realFolder(file); // links followed: where the bytes really are
        else
            folder = realFolder(slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash));
        if (!folder)
            return false;
        for (const std::string& allowed : folders_) {
            if (*folder == allowed
                || (folder->size() > allowed.size() && folder->compare(0, allowed.size(), allowed) == 0
                    && (allowed == "/" || (*folder)[allowed.size()] == '/')))
                return true;
        }
        return false;
    }

private:
    std::vector<std::string> folders_;
};

class Player {
public:
    Player()
        : log_(envText("VENTRIX_LOG", programFolder() + "Ventrix.log"), std::ios::app),
          copyPath_(envText("VENTRIX_COPY"))
    {}

    // Lines go out at once, except those of the data notices (flush false), which
    // come hundreds of times a second while following a download: they go out with
    // the next other line, when the buffer fills, or at exit.
    void line(const std::string& text, bool flush = true)
    {
        log_ << text << '\n';
        if (flush)
            log_.flush();
    }

    // Reads what the file holds beyond what was read so far. The client appends
    // under the lock, so the size seen under it covers whole appends only; the
    // bytes up to it are then read without holding the client up.
    // Reads the file up to `end`, or, without one, up to its size taken under the
    // lock the client appends under (so only whole appends are counted).
    void readMore(std::optional<uint64_t> endHint = std::nullopt, bool flush = true)
    {
        if (file_.empty())
            return;
        if (fd_ < 0)
            fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        uint64_t end = offset_;
        if (endHint) {
            end = *endHint;
        } else {
            if (lock_)
                lock_->lock();
            struct stat st {};
            if (fd_ >= 0 && ::fstat(fd_, &st) == 0)
                end = uint64_t(st.st_size);
            if (lock_)
                lock_->unlock();
        }
        if (!copyPath_.empty() && copyFd_ < 0)
            copyFd_ = ::open(copyPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        uint64_t got = 0;
        while (offset_ + got < end) {
            const ssize_t n = ::pread(fd_, buffer_.data(), std::min<uint64_t>(buffer_.size(), end - offset_ - got),
                                      off_t(offset_ + got));
            if (n <= 0)
                break;
            if (copyFd_ >= 0 && ::write(copyFd_, buffer_.data(), size_t(n)) != n)
                line("COPYFAIL");
            got += uint64_t(n);
        }
        offset_ += got;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        line("READ\t" + std::to_string(got) + "\t" + std::to_string(offset_) + "\t"
                 + std::to_string(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec),
             flush);
    }

    void newFile(const std::string& file)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        file_ = file;
        offset_ = 0;
        announced_ = 0;
    }

    FolderGate& gate() { return gate_; }

    int follow(const std::string& file)
    {
        file_ = file;
        const std::string clientText = envText("VENTRIX_CLIENT_PID");
        uint32_t client = uint32_t(std::strtoul(clientText.c_str(), nullptr, 10));
        platform::LocalEndPoint window("VentrixPlayer");
        if (!window.isOpen()) {
            line("EXIT\tno window");
            return 2;
        }
        line("WINDOW\t" + std::to_string(window.handle()));
        const bool stay = envText("VENTRIX_STAY") == "1";
        const int idleMs = std::atoi(envText("VENTRIX_IDLE_MS", "60000").c_str());
        const uint64_t noticeKb = std::strtoull(envText("VENTRIX_NOTICE_KB", "0").c_str(), nullptr, 10);
        for (;;) {
            const std::optional<platform::LocalFrame> f = window.receive(idleMs);
            if (!f) {
                line("EXIT\tidle");
                return 0;
            }
            // Only the client is answered: the first process that writes names it
            // when it was not given, and its hello must name a window of its own.
            const uint32_t sender = platform::localHandleProcess(f->from);
            if (client == 0)
                client = sender;
            const bool fromClient = client != 0 && sender == client;
            const bool badHello = f->type == platform::LocalFrame::Type::Message
                && f->message == config::WM_PLAYER_HELLO
                && platform::localHandleProcess(platform::LocalHandle(f->lParam)) != client;
            if (!fromClient || badHello) {
                line("IGNORED\t" + std::to_string(sender));
                continue;
            }
            if (f->type == platform::LocalFrame::Type::CopyData) {
                std::string text(f->bytes.begin(), f->bytes.end());
                text = text.substr(0, text.find('\0'));
                line("COPY\t" + std::to_string(f->copyKind) + "\t" + text);
                if (f->copyKind == config::kCopyDataMutexName)
                    lock_.emplace(text);
                else if (f->copyKind == config::kCopyDataNewFile) {
                    if (gate_.allows(text))
                        newFile(text);
                    else
                        line("REFUSED\t" + text);
                }
                continue;
            }
            char head[96];
            std::snprintf(head, sizeof head, "MSG\t0x%X\t%llu\t%lld", f->message,
                          static_cast<unsigned long long>(f->wParam), static_cast<long long>(f->lParam));
            line(head, f->message != config::WM_PLAYER_DATA);
            switch (f->message) {
            case config::WM_PLAYER_HELLO:
                platform::PostLocalMessage(platform::LocalHandle(f->lParam), config::WM_PLAYER_ATTACH, noticeKb,
                                           int64_t(window.handle()), window.handle());
                break;
            case config::WM_PLAYER_DATA:
                // The notice counts bytes already written: those are read without
                // waiting for the client's lock.
                announced_ += uint64_t(std::max<int64_t>(f->lParam, 0));
                readMore(announced_, false);
                break;
            case config::WM_PLAYER_FINISHED:
                readMore();
                if (!stay) {
                    line("EXIT\tfinished");
                    return 0;
                }
                break;
            case config::WM_PLAYER_DETACH:
                if (!stay) {
                    line("EXIT\tdetached");
                    return 0;
                }
                break;
            default: break;
            }
        }
    }

    int playOnce(const std::string& file)
    {
        file_ = file;
        readMore();
        line("EXIT\tplayed");
        return 0;
    }

private:
    std::ofstream log_;
    FolderGate gate_;
    std::string copyPath_;
    std::string file_;
    uint64_t offset_ = 0;
    std::optional<platform::NamedFileLock> lock_;
    int fd_ = -1;
    int copyFd_ = -1;
    uint64_t announced_ = 0; // the sum of the data notices of this file
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

} // namespace

int main(int argc, char** argv)
{
    Player player;
    std::string args = "ARGS";
    bool dynamic = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        args += "\t" + arg;
        dynamic = dynamic || arg == "DYNAMICLOAD=1";
        if (i == 1 || arg.find('=') == std::string::npos) // the file first, then options
            player.gate().allowFolderOf(arg);
    }
    player.line(args);
    if (argc < 2) {
        player.line("EXIT\tno file");
        return 1;
    }
    return dynamic ? player.follow(argv[1]) : player.playOnce(argv[1]);
}
