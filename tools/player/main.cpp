// A stand-in for the playback program, for tests and trials: it logs its
// arguments, and with "DYNAMICLOAD=1" it registers a window on the local message
// channel, answers the client's hello, and reads the growing backup file as the
// client's data notices arrive. Other command lines read the named file once.
//
// Environment:
//   VENTRIX_LOG        log file (default "Ventrix.log" beside the program), appended:
//                      ARGS, WINDOW, MSG <hex> <wParam> <lParam>, COPY <kind> <text>,
//                      READ <bytes> <total>, EXIT <reason>
//   VENTRIX_COPY       every byte read is appended to this file as well
//   VENTRIX_NOTICE_KB  the notice size the player asks for (default 0 = 100 KB)
//   VENTRIX_STAY       1: keep running after a download finished (default: exit)
//   VENTRIX_IDLE_MS    exit after this long without a message (default 60000)

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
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

class Player {
public:
    Player() : log_(envText("VENTRIX_LOG", programFolder() + "Ventrix.log"), std::ios::app), copyPath_(envText("VENTRIX_COPY")) {}

    void line(const std::string& text)
    {
        log_ << text << '\n';
        log_.flush();
    }

    // Reads what the file holds beyond what was read so far, under the lock the
    // client appends under.
    void readMore()
    {
        if (file_.empty())
            return;
        if (lock_)
            lock_->lock();
        std::ifstream in(file_, std::ios::binary);
        in.seekg(std::streamoff(offset_));
        std::vector<char> buffer(1 << 16);
        uint64_t got = 0;
        std::ofstream copy;
        if (!copyPath_.empty())
            copy.open(copyPath_, std::ios::binary | std::ios::app);
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            const std::streamsize n = in.gcount();
            if (n <= 0)
                break;
            got += uint64_t(n);
            if (copy)
                copy.write(buffer.data(), n);
        }
        if (lock_)
            lock_->unlock();
        offset_ += got;
        line("READ\t" + std::to_string(got) + "\t" + std::to_string(offset_));
    }

    int follow(const std::string& file)
    {
        file_ = file;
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
            if (f->type == platform::LocalFrame::Type::CopyData) {
                std::string text(f->bytes.begin(), f->bytes.end());
                text = text.substr(0, text.find('\0'));
                line("COPY\t" + std::to_string(f->copyKind) + "\t" + text);
                if (f->copyKind == config::kCopyDataMutexName)
                    lock_.emplace(text);
                else if (f->copyKind == config::kCopyDataNewFile) {
                    file_ = text;
                    offset_ = 0;
                }
                continue;
            }
            char head[96];
            std::snprintf(head, sizeof head, "MSG\t0x%X\t%llu\t%lld", f->message, (unsigned long long)f->wParam,
                          (long long)f->lParam);
            line(head);
            switch (f->message) {
            case config::WM_PLAYER_HELLO:
                platform::PostLocalMessage(platform::LocalHandle(f->lParam), config::WM_PLAYER_ATTACH, noticeKb,
                                           int64_t(window.handle()), window.handle());
                break;
            case config::WM_PLAYER_DATA:
                readMore();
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
            default:
                break;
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
    std::string copyPath_;
    std::string file_;
    uint64_t offset_ = 0;
    std::optional<platform::NamedFileLock> lock_;
};

} // namespace

int main(int argc, char** argv)
{
    Player player;
    std::string args = "ARGS";
    bool dynamic = false;
    for (int i = 1; i < argc; ++i) {
        args += std::string("\t") + argv[i];
        dynamic = dynamic || std::string(argv[i]) == "DYNAMICLOAD=1";
    }
    player.line(args);
    if (argc < 2) {
        player.line("EXIT\tno file");
        return 1;
    }
    return dynamic ? player.follow(argv[1]) : player.playOnce(argv[1]);
}
