#pragma once
// PaintVideoFrame: puts one decoded frame on the main viewer window. It runs on the
// kernel-message thread (mailbox code 2), never on the GUI thread, and touches no
// widget: it prepares the picture (line doubling or the full-screen fit through the
// resize library, the click-to-aim marker) as a QImage, hands a copy to the motion
// editor and to the snapshot writer (which writes it on a thread of its own) when
// they asked for one, refreshes the frame- and data-rate texts every two seconds,
// and signals h_FinishShowImageJobEvent once the frame's slot is no longer read, so
// the show thread's pacing holds. The image and the texts go to a PainterSink,
// which the dialog implements by queuing them to the GUI thread.

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/SnapshotWriter.h"

namespace core {
struct AppKernel;
}

namespace viewer {

// Where the painter's results go. Every call must return at once: the GUI thread
// may be waiting for the kernel-message thread to end.
class PainterSink {
public:
    virtual ~PainterSink() = default;
    // A painted frame: in window mode the picture for the video rectangle, in full
    // screen the picture for the whole work area. enterFullScreen: the first
    // full-screen frame, the window must switch now.
    virtual void showFrame(const QImage& image, bool fullScreen, bool enterFullScreen) = 0;
    // The status line (CBrennixDlg::SetStatusText).
    virtual void setStatusText(const std::string& text) = 0;
    // The second status text ("HU: ...") and the alarm-input number.
    virtual void setSecondaryTexts(const std::string& status2, const std::string& alarmInput) = 0;
};

// What the painter reads of the stream besides the application record.
struct PainterSources {
    // The frame-header parser's alarm-input mask (m_wAlarmData).
    std::function<uint16_t()> alarmMask;
    // The 16-byte title of the last frame record, up to its first zero byte.
    std::function<std::string()> titleText;
    // The write of one snapshot, on the snapshot writer's thread (never the
    // painter's): media::writeSnapshotJob when empty.
    media::SnapshotWriter::WriteFunction writeSnapshot;
    // The system tick count in ms (tests inject a clock).
    std::function<uint32_t()> tickCount;
};

// The texts the painter keeps across calls.
struct PainterTexts {
    std::string frameRate;  // "FR:%.2f fps "
    std::string dataRate;   // "DR:%lu kbps "
    std::string status2;    // "HU: " + title, or empty
    std::string alarmInput; // "%d", or empty
};

class FramePainter {
public:
    // The memory bitmap of the window view: a larger frame is cut at its right and
    // bottom edges.
    static constexpr int kViewWidth = 720;
    static constexpr int kViewHeight = 576;
    // The rate texts are refreshed every this many ms.
    static constexpr uint32_t kRatePeriodMs = 2000;

    FramePainter(core::AppKernel& kernel, PainterSink& sink, PainterSources sources);

    // Full-screen state, set by the GUI thread, read (and the pending flag cleared)
    // by the painter.
    std::atomic<uint32_t> m_bFullScreen{0};
    std::atomic<uint32_t> m_bFullScreenPending{0};

    // The work area (full-screen picture size); allocates p_FullScreenBuffer of
    // width x height x 3 bytes in the application record. false when it cannot.
    bool setWorkArea(int width, int height);

    // One frame; 1 after it was painted, 0 when no stream runs (nothing is done and
    // the finished event is not signalled).
    int PaintVideoFrame();

    PainterTexts texts() const;

    // The writer of the snapshots this painter takes (stopped with the painter).
    media::SnapshotWriter& snapshotWriter() { return snapshots_; }

    // A second taker of the painted picture (the configuration sheet's motion-area
    // editor): called on the painter's thread with each picture as shown (bottom-up
    // BGR, width x 3 bytes a row). Set once before the stream starts; it must not wait.
    std::function<void(const uint8_t* picture, int width, int height)> motionFrameSink;

    // Converts a bottom-up picture of 3 bytes per pixel (B, G, R), rows packed at
    // width x 3 bytes, into a top-down 32-bit image (QImage::Format_RGB32) of at most
    // outWidth x outHeight pixels: a wider or taller picture is cut at its right and
    // bottom. Whole rows at a time, with SSSE3 where the processor has it.
    static QImage bottomUpBgrToImage(const uint8_t* picture, int width, int height, int outWidth, int outHeight);

private:
    void updateRates(uint32_t now, int32_t elapsed);

    core::AppKernel& k_;
    PainterSink& sink_;
    PainterSources sources_;
    int workWidth_ = 0;
    int workHeight_ = 0;
    size_t fullScreenBytes_ = 0;
    mutable std::mutex textMutex_;
    PainterTexts texts_;
    media::SnapshotWriter snapshots_;
};

// Draws the click-to-aim marker centred on (x, y) (y counted from the top) into a
// bottom-up 24-bit frame of width x height pixels with rows of exactly width * 3
// bytes; colour's lowest byte goes to byte 0 of each pixel. Nothing outside the frame
// is written. style and the second point are not used. Returns 1.
int DrawFrameMarker(uint8_t* frame, uint16_t width, uint16_t height, uint32_t colour, int style, uint16_t x, uint16_t y,
                    uint16_t x2, uint16_t y2);

} // namespace viewer
