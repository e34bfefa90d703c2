// The reference of the viewer's CPU figure: the least a viewer of the device's live
// stream can do. One thread reads the simulator's stream (format-A frame headers) as
// it arrives, decodes each frame with TurboJPEG straight into the 32-bit image the
// screen takes, and the widget paints that image with QPainter, once per frame.
// Nothing more: no rings, no other threads, no status texts.
//
//   minimal_viewer --port N [--seconds S] [--warm-up FRAMES]
//
// After FRAMES frames painted (default 10) it measures for S seconds (default 10)
// and prints one line and ends:
//   cpu_s=<user+sys of the process> wall_s=<wall> received=<frames> painted=<frames>
// Exit status 1 when the stream cannot be read or a frame cannot be decoded.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <turbojpeg.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

unsigned u16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// The length of the format-A header at p (n bytes at hand), or 0 while more bytes are
// needed. The fields behind the fixed eight bytes follow from the flags.
size_t headerLength(const uint8_t* p, size_t n)
{
    if (n < 8)
        return 0;
    const unsigned flags = u16(p + 6);
    size_t length = 8;
    const struct {
        unsigned bit;
        size_t bytes;
    } fields[] = {{0x0002, 2}, {0x0004, 2}, {0x0008, 2}, {0x0020, 4}, {0x0040, 4}, {0x0080, 16}, {0x0100, 1}};
    for (const auto& f : fields)
        if (flags & f.bit)
            length += f.bytes;
    if (flags & 0x2000) {
        if (n < length + 4)
            return 0;
        const unsigned extension = u16(p + length + 2);
        length += 4;
        for (unsigned bit : {0x0001u, 0x0002u, 0x0010u})
            if (extension & bit)
                length += 1;
    }
    return n >= length ? length : 0;
}

class Viewer : public QWidget {
public:
    Viewer(int socket, int seconds, int warmUp) : socket_(socket), seconds_(seconds), warmUp_(warmUp)
    {
        decoder_ = tjInitDecompress();
        notifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readStream(); });
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ~Viewer() override { tjDestroy(decoder_); }

    int result = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, image_);
        ++painted_;
        if (painted_ == uint64_t(warmUp_)) {
            startCpu_ = processCpuSeconds();
            startPainted_ = painted_;
            startReceived_ = received_;
            clock_.start();
        } else if (clock_.isValid() && clock_.elapsed() >= qint64(seconds_) * 1000) {
            std::printf("cpu_s=%.6f wall_s=%.6f received=%llu painted=%llu\n", processCpuSeconds() - startCpu_,
                        double(clock_.elapsed()) / 1000.0, static_cast<unsigned long long>(received_ - startReceived_),
                        static_cast<unsigned long long>(painted_ - startPainted_));
            std::fflush(stdout);
            finish(0);
        }
    }

private:
    void finish(int status)
    {
        result = status;
        notifier_->setEnabled(false);
        QApplication::exit(status);
    }

    void readStream()
    {
        uint8_t chunk[65536];
        const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            std::fprintf(stderr, "minimal_viewer: the stream ended\n");
            finish(1);
            return;
        }
        if (n < 0)
            return;
        buffer_.insert(buffer_.end(), chunk, chunk + n);
        size_t at = 0;
        for (;;) {
            const size_t header = headerLength(buffer_.data() + at, buffer_.size() - at);
            if (header == 0)
                break;
            if (u16(buffer_.data() + at) != 1) {
                std::fprintf(stderr, "minimal_viewer: not a format-A frame header\n");
                finish(1);
                return;
            }
            const size_t length = u16(buffer_.data() + at + 2);
            if (buffer_.size() - at < header + length)
                break;
            if (!decode(buffer_.data() + at + header, length)) {
                finish(1);
                return;
            }
            at += header + length;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(at));
    }

    bool decode(const uint8_t* jpeg, size_t length)
    {
        int w = 0, h = 0, subsampling = 0, colourspace = 0;
        if (tjDecompressHeader3(decoder_, jpeg, static_cast<unsigned long>(length), &w, &h, &subsampling, &colourspace)
            != 0) {
            std::fprintf(stderr, "minimal_viewer: %s\n", tjGetErrorStr2(decoder_));
            return false;
        }
        if (image_.width() != w || image_.height() != h) {
            image_ = QImage(w, h, QImage::Format_RGB32);
            setFixedSize(w, h);
        }
        // BGRX on a little-endian machine is QImage's RGB32; TurboJPEG fills X with 0xFF.
        if (tjDecompress2(decoder_, jpeg, static_cast<unsigned long>(length), image_.bits(), w,
                          int(image_.bytesPerLine()), h, TJPF_BGRX, 0)
            != 0) {
            std::fprintf(stderr, "minimal_viewer: %s\n", tjGetErrorStr2(decoder_));
            return false;
        }
        ++received_;
        repaint();
        return true;
    }

    int socket_;
    int seconds_;
    int warmUp_;
    tjhandle decoder_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<uint8_t> buffer_;
    QImage image_;
    uint64_t received_ = 0, painted_ = 0, startReceived_ = 0, startPainted_ = 0;
    double startCpu_ = 0;
    QElapsedTimer clock_;
};

int connectTo(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    const std::string request = "GET /Getvideo.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(s, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(s);
        return -1;
    }
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    int port = 0, seconds = 10, warmUp = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--warm-up") == 0)
            warmUp = std::atoi(argv[i + 1]);
    }
    if (port <= 0 || port > 65535 || seconds <= 0 || warmUp <= 0) {
        std::fprintf(stderr, "usage: minimal_viewer --port N [--seconds S] [--warm-up FRAMES]\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int s = connectTo(uint16_t(port));
    if (s < 0) {
        std::fprintf(stderr, "minimal_viewer: cannot open the stream on port %d\n", port);
        return 1;
    }
    Viewer viewer(s, seconds, warmUp);
    viewer.show();
    const int status = app.exec();
    ::close(s);
    return status;
}
