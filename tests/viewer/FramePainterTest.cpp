// The frame painter on its own: a shared record with the picture buffers, a sink
// that records what would be queued to the window, and an injected clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/AppKernel.h"
#include "core/TraceLog.h"
#include "fakes/FakeViewerHooks.h"
#include "fakes/ScratchFolder.h"
#include "platform/Sync.h"
#include "viewer/model/FramePainter.h"

namespace {

struct RecordingSink final : viewer::PainterSink {
    std::vector<QImage> frames;
    std::vector<bool> fullScreen;
    std::vector<bool> enter;
    std::vector<std::string> statusTexts;
    std::string status2, alarmInput;
    void showFrame(const QImage& image, bool full, bool enterFull) override
    {
        frames.push_back(image);
        fullScreen.push_back(full);
        enter.push_back(enterFull);
    }
    void setStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void setSecondaryTexts(const std::string& s2, const std::string& ai) override
    {
        status2 = s2;
        alarmInput = ai;
    }
};

class FramePainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        k.lp_PaintScaleBuffer = std::make_unique<uint8_t[]>(core::kImageBytes);
        k.m_ShowRing.data = std::make_unique<uint8_t[]>(core::kImageBytes);
        k.m_MotionSetupFrame.lp_Buffer = std::make_unique<uint8_t[]>(core::kImageBytes);
        k.m_MotionSetupFrame.h_FrameReady.create(0, 1);
        k.h_FinishShowImageJobEvent.create(platform::EventReset::Auto, false);
        k.str_ProductID.set("467E");
        k.dw_VideoRunning = 1;
        viewer::PainterSources s;
        s.tickCount = [this] { return now; };
        s.alarmMask = [this] { return alarmMask; };
        s.titleText = [this] { return title; };
        // The snapshot write, on the writer's thread: held while holdWrites is set until
        // the test releases it (a disk that takes its time), or until the writer stops.
        s.writeSnapshot = [this](const media::SnapshotJob& job, const media::SnapshotStop& stop,
                                 media::SnapshotFileFailure& failure) {
            writeStarted.set();
            if (holdWrites)
                platform::waitAny({&releaseWrites, &stop.quit}, platform::kInfinite);
            std::lock_guard lock(snapshotMutex);
            snapshots.push_back(job);
            if (snapshotError == 0)
                return true;
            failure.step = media::SnapshotFileFailure::Step::Write;
            failure.error = snapshotError;
            failure.reason = std::strerror(snapshotError);
            return false;
        };
        painter = std::make_unique<viewer::FramePainter>(k, sink, s);
    }

    // The painter's writer goes first: its thread uses what the fixture holds.
    void TearDown() override
    {
        releaseWrites.set();
        painter.reset();
    }

    std::vector<media::SnapshotJob> writtenSnapshots()
    {
        EXPECT_TRUE(painter->snapshotWriter().waitIdle(20000));
        std::lock_guard lock(snapshotMutex);
        return snapshots;
    }

    // A w x h frame in the show ring: the bottom-up rows are grey levels equal to the
    // row number from the top, so a flipped picture is easy to see.
    void frame(uint16_t w, uint16_t h)
    {
        uint8_t* p = k.m_ShowRing.data.get();
        for (int row = 0; row < h; ++row)
            std::memset(p + size_t(h - 1 - row) * w * 3, row & 0xFF, size_t(w) * 3);
        k.w_FrameWidth = w;
        k.w_FrameHeight = h;
        k.lp_PaintImage = p;
    }

    bool finished() { return k.h_FinishShowImageJobEvent.get()->wait(0); }

    FakeViewerHooks hooks;
    core::AppKernel k;
    RecordingSink sink;
    std::unique_ptr<viewer::FramePainter> painter;
    uint32_t now = 100000;
    uint16_t alarmMask = 0;
    std::string title;
    std::mutex snapshotMutex;
    std::vector<media::SnapshotJob> snapshots;
    int snapshotError = 0;
    std::atomic<bool> holdWrites{false};
    platform::Event releaseWrites{platform::EventReset::Manual, false};
    platform::Event writeStarted{platform::EventReset::Auto, false};
};

const std::string kSnapshotFailed = "messageText:Snapshot is failed,please check snapshot path is valid.";

// The conversion written plainly, pixel by pixel: what the painter's must give bit
// for bit.
QImage plainConversion(const uint8_t* picture, int width, int height, int outWidth, int outHeight)
{
    outWidth = std::min(outWidth, width);
    outHeight = std::min(outHeight, height);
    QImage image(outWidth, outHeight, QImage::Format_RGB32);
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            const uint8_t* s = picture + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3;
            image.setPixel(x, y, qRgb(s[2], s[1], s[0]));
        }
    return image;
}

// Noise in every byte, or a frame decoded from a greyscale JPEG (B = G = R).
void fillPicture(uint8_t* p, size_t bytes, bool grey, std::mt19937& random)
{
    for (size_t i = 0; i < bytes; i += 3) {
        const auto v = uint8_t(random());
        p[i] = v;
        p[i + 1] = grey ? v : uint8_t(random());
        p[i + 2] = grey ? v : uint8_t(random());
    }
}

struct ConversionCase {
    const char* what;
    int w, h;
    bool grey;
};

// Every width from 1 to 20 covers each remainder of the wider steps; the picture ends
// its buffer, so a read past its last byte shows under AddressSanitizer.
TEST(FramePainterConversion, EqualsThePlainPerPixelConversion)
{
    std::vector<ConversionCase> cases = {
        {"640 x 228 field", 640, 228, false},
        {"odd size", 641, 229, false},
        {"704 x 287", 704, 287, false},
        {"703 x 577: cut at the bottom", 703, 577, false},
        {"1024 x 512: cut at the right", 1024, 512, false},
        {"721 x 576: cut by one column", 721, 576, false},
        {"greyscale origin", 353, 241, true},
        {"greyscale origin, odd", 177, 119, true},
    };
    for (int w = 1; w <= 20; ++w)
        cases.push_back({"narrow", w, w % 3 + 1, w % 2 == 0});
    std::mt19937 random(5);
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        std::vector<uint8_t> picture(size_t(c.w) * size_t(c.h) * 3);
        fillPicture(picture.data(), picture.size(), c.grey, random);
        const QImage converted = viewer::FramePainter::bottomUpBgrToImage(
            picture.data(), c.w, c.h, viewer::FramePainter::kViewWidth, viewer::FramePainter::kViewHeight);
        const QImage expected = plainConversion(picture.data(), c.w, c.h, viewer::FramePainter::kViewWidth,
                                                viewer::FramePainter::kViewHeight);
        ASSERT_EQ(converted.size(), expected.size());
        EXPECT_EQ(converted.format(), QImage::Format_RGB32);
        EXPECT_TRUE(converted == expected);
    }
}

struct SizeCase {
    const char* product;
    uint16_t w, h;
    int shownW, shownH; // size of the picture handed to the window
};

TEST_F(FramePainterTest, DoublesOnlyWhatFitsAndCutsTheViewAt720x576)
{
    const SizeCase cases[] = {
        {"467E", 320, 228, 320, 228}, // half width: 1:1
        {"467E", 640, 228, 640, 456}, // field doubled by linear resizing
        {"412E", 704, 287, 704, 574},
        {"650C", 640, 480, 640, 480}, // the 650C is never doubled
        // 640 x 480 x 2 x 3 = 1,843,200 bytes would overrun the 1,572,864-byte buffer:
        // painted undoubled instead.
        {"467E", 640, 480, 640, 480},
        {"412E", 704, 576, 704, 576},
        {"412E", 1024, 512, 720, 512}, // wider than the view: cut at the right
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        k.str_ProductID.set(c.product);
        frame(c.w, c.h);
        sink.frames.clear();
        ASSERT_EQ(painter->PaintVideoFrame(), 1);
        ASSERT_EQ(sink.frames.size(), 1u);
        EXPECT_EQ(sink.frames[0].width(), c.shownW);
        EXPECT_EQ(sink.frames[0].height(), c.shownH);
        EXPECT_TRUE(finished());
        // Top-down: the first row holds grey level 0, the last the level of the last row.
        EXPECT_EQ(qGray(sink.frames[0].pixel(0, 0)), 0);
        if (c.shownH == c.h) {
            EXPECT_EQ(qGray(sink.frames[0].pixel(0, c.shownH - 1)), (c.h - 1) & 0xFF);
        }
    }
}

TEST_F(FramePainterTest, NothingWithoutAStream)
{
    frame(320, 240);
    k.dw_VideoRunning = 0;
    EXPECT_EQ(painter->PaintVideoFrame(), 0);
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_FALSE(finished());
}

TEST_F(FramePainterTest, RateTextsEveryTwoSecondsWith64BitDataRate)
{
    frame(320, 240);
    k.dw_RateStartTick = now;
    k.dw_ShownFrames = 25;
    // 10,000,000 bytes in 2 s: bytes x 1000 wraps in 32 bits; 5,000,000 B/s x 8 / 1024.
    k.dw_ReceivedBytes = 10000000;
    now += 1999;
    painter->PaintVideoFrame();
    EXPECT_TRUE(sink.statusTexts.empty()) << "1,999 ms change no text";

    now += 1;
    title = "CAM 3";
    painter->PaintVideoFrame();
    ASSERT_EQ(sink.statusTexts.size(), 1u);
    EXPECT_EQ(sink.statusTexts[0], "FR:12.50 fps DR:39062 kbps ");
    EXPECT_EQ(sink.status2, "HU: CAM 3");
    EXPECT_EQ(k.dw_DataRateKbps.load(), 39062u);
    EXPECT_EQ(k.dw_ReceivedBytes.load(), 0u);
    EXPECT_EQ(k.dw_RateStartTick.load(), now);

    // The next period: video loss replaces the rate texts.
    k.dw_VideoLoss = 1;
    now += 2000;
    painter->PaintVideoFrame();
    ASSERT_EQ(sink.statusTexts.size(), 2u);
    EXPECT_EQ(sink.statusTexts[1], "Video Loss!");
}

TEST_F(FramePainterTest, TheFirstRatesAfterARestartCountOnlyTheNewStream)
{
    frame(320, 240);
    // A first stream at 10 fps and 100 kbps for a minute.
    k.startRateWindow(now);
    for (int period = 0; period < 30; ++period) {
        k.dw_ShownFrames += 20;
        k.dw_ReceivedBytes += 25600;
        now += 2000;
        painter->PaintVideoFrame();
    }
    ASSERT_EQ(sink.statusTexts.back(), "FR:10.00 fps DR:100 kbps ");

    // Lost; the stream starts again 7 s later, as its receive thread starts it,
    // and its first period shows what it brought since then.
    now += 7000;
    k.startRateWindow(now);
    k.dw_ShownFrames += 25;
    k.dw_ReceivedBytes += 51200;
    now += 2500;
    painter->PaintVideoFrame();
    EXPECT_EQ(sink.statusTexts.back(), "FR:10.00 fps DR:160 kbps ");
}

TEST_F(FramePainterTest, AlarmInputIsTheLowestSetBit)
{
    frame(320, 240);
    for (auto [mask, text] : {std::pair<uint16_t, const char*>{0x0006, "2"}, {0x8000, "16"}, {0, ""}}) {
        alarmMask = mask;
        painter->PaintVideoFrame();
        EXPECT_EQ(sink.alarmInput, text) << mask;
    }
}

TEST_F(FramePainterTest, SnapshotOnceOfTheDoubledPicture)
{
    k.m_Settings.m_strSnapshotPath.set("/snaps");
    frame(640, 228);
    k.dw_SnapshotRequest = 1;
    painter->PaintVideoFrame();
    painter->PaintVideoFrame();
    const auto written = writtenSnapshots();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::make_pair(written[0].width, written[0].height), std::make_pair(640, 456));
    EXPECT_EQ(written[0].folder, "/snaps");
    EXPECT_TRUE(written[0].jpeg);
    EXPECT_EQ(k.dw_SnapshotRequest.load(), 0u);
}

// A disk that takes its time (the write held until the test releases it): the
// painting goes on, frame after frame, while the snapshot is written, and the
// snapshot holds the frame painted at the press even though the frames after it
// took its place in the show ring.
TEST_F(FramePainterTest, PaintingGoesOnWhileASnapshotIsWritten)
{
    holdWrites = true;
    frame(320, 240);
    const std::vector<uint8_t> pressed(k.m_ShowRing.data.get(), k.m_ShowRing.data.get() + 320 * 240 * 3);
    k.dw_SnapshotRequest = 1;
    platform::Event painted(platform::EventReset::Manual, false);
    std::thread painting([&] {
        painter->PaintVideoFrame();
        std::mt19937 random(3);
        for (int i = 0; i < 3; ++i) {
            fillPicture(k.m_ShowRing.data.get(), 320 * 240 * 3, false, random);
            painter->PaintVideoFrame();
        }
        painted.set();
    });
    // A guard against a hang, not a timing check: the frames are painted while the
    // write is still held.
    EXPECT_TRUE(painted.wait(20000)) << "the painting waited for the snapshot's write";
    EXPECT_TRUE(writeStarted.wait(20000));
    releaseWrites.set();
    painting.join();
    EXPECT_EQ(sink.frames.size(), 4u);
    const auto written = writtenSnapshots();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].picture == pressed);
}

// What the operator is told: why the snapshot failed on a second line, and a press
// that finds the writer full of snapshots still waiting for a slow disk is refused
// and told, never dropped unseen; the waiting ones are all written. An operator who
// presses again on seeing the box finds room. Both go to trace.log with the file's
// name and the reason.
TEST_F(FramePainterTest, AFailedOrRefusedSnapshotIsToldWithItsReason)
{
    const testfakes::ScratchFolder traceFolder("corvexa-painter-trace");
    core::TraceLogOpen(core::kTraceLogLines, traceFolder.slashed());
    k.m_Settings.m_strSnapshotPath.set("/snaps");
    frame(320, 240);
    snapshotError = ENOSPC;
    k.dw_SnapshotRequest = 1;
    painter->PaintVideoFrame();
    EXPECT_TRUE(hooks.waitFor(kSnapshotFailed + "\nNo space left on device"));

    snapshotError = 0;
    holdWrites = true;
    for (size_t press = 0; press <= media::SnapshotWriter::kMaxPending; ++press) {
        k.dw_SnapshotRequest = 1;
        painter->PaintVideoFrame();
    }
    EXPECT_TRUE(hooks.contains(kSnapshotFailed + "\nThe snapshots taken before it are still being written"));
    releaseWrites.set();
    const auto written = writtenSnapshots();
    core::TraceLogClose();
    EXPECT_EQ(written.size(), 1 + media::SnapshotWriter::kMaxPending);

    std::ifstream in(traceFolder.file(core::kTraceLogFileName), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find('\r')));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(lines[0],
              "Snapshot file " + media::snapshotJobName(written[0]) + " write failed: No space left on device");
    EXPECT_TRUE(lines[1].starts_with("Snapshot file /snaps/")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(".jpg not written: The snapshots taken before it are still being written"))
        << lines[1];
}

// The program's close while a snapshot is being written on a disk that takes its
// time: the painter and its writer go at once (the held write ends at the writer's
// stop) instead of waiting for the disk.
TEST_F(FramePainterTest, AQuitDuringASlowSnapshotDoesNotWaitForTheDisk)
{
    holdWrites = true;
    frame(320, 240);
    for (int press = 0; press < 3; ++press) {
        k.dw_SnapshotRequest = 1;
        painter->PaintVideoFrame();
    }
    ASSERT_TRUE(writeStarted.wait(20000));
    platform::Event gone(platform::EventReset::Manual, false);
    std::thread closing([&] {
        painter.reset();
        gone.set();
    });
    EXPECT_TRUE(gone.wait(20000)) << "the close waited for the held write";
    releaseWrites.set();
    closing.join();
}

TEST_F(FramePainterTest, MotionEditorGetsThePictureAsPainted)
{
    // The doubled field; a 640 x 480 frame that cannot be doubled in the buffer goes
    // over undoubled, and the copy never exceeds the editor's 1,572,864 bytes.
    for (auto [w, h, shownH] : {std::tuple<uint16_t, uint16_t, int>{640, 228, 456}, {640, 480, 480}}) {
        frame(w, h);
        k.m_MotionSetupFrame.dw_Request = 1;
        painter->PaintVideoFrame();
        EXPECT_EQ(k.m_MotionSetupFrame.dw_Request.load(), 0u);
        EXPECT_EQ(k.m_MotionSetupFrame.w_Width.load(), w);
        EXPECT_EQ(k.m_MotionSetupFrame.w_Height.load(), shownH);
        EXPECT_TRUE(k.m_MotionSetupFrame.h_FrameReady.get()->wait(0));
        // The last row of the bottom-up copy is the top row of the picture (level 0).
        EXPECT_EQ(k.m_MotionSetupFrame.lp_Buffer[size_t(shownH - 1) * w * 3], 0);
    }
    // Without a request nothing is copied and the editor is not woken.
    frame(320, 240);
    painter->PaintVideoFrame();
    EXPECT_EQ(k.m_MotionSetupFrame.w_Width.load(), 640);
    EXPECT_FALSE(k.m_MotionSetupFrame.h_FrameReady.get()->wait(0));
}

TEST_F(FramePainterTest, MarkerOnFourFramesInWindowModeOnly)
{
    frame(320, 240);
    k.b_PointerMode = 2;
    k.w_MarkerCountdown = 4;
    k.w_ClickMarker[0] = 100;
    k.w_ClickMarker[1] = 50;
    for (int i = 0; i < 5; ++i) {
        frame(320, 240);
        painter->PaintVideoFrame();
        const QRgb centre = sink.frames.back().pixel(100, 50);
        EXPECT_EQ(qRed(centre) == 255 && qGreen(centre) == 0, i < 4) << "frame " << i;
    }
    EXPECT_EQ(k.w_MarkerCountdown.load(), 0);
}

TEST_F(FramePainterTest, FullScreenFitsTheWorkAreaAndSwitchesOnce)
{
    ASSERT_TRUE(painter->setWorkArea(1024, 738));
    frame(640, 228);
    painter->m_bFullScreen = 1;
    painter->m_bFullScreenPending = 1;
    k.b_PointerMode = 2;
    k.w_MarkerCountdown = 4;
    painter->PaintVideoFrame();
    painter->PaintVideoFrame();
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0].size(), QSize(1024, 738));
    EXPECT_TRUE(sink.fullScreen[0]);
    EXPECT_TRUE(sink.enter[0]);
    EXPECT_FALSE(sink.enter[1]);
    EXPECT_EQ(painter->m_bFullScreenPending.load(), 0u);
    EXPECT_EQ(k.w_MarkerCountdown.load(), 4) << "no marker in full screen";
    // Nearest neighbour, factor 738 / 456: the last row is the last source row.
    EXPECT_EQ(qGray(sink.frames[0].pixel(0, 737)), 227);
}

struct PaintedCase {
    const char* what;
    const char* product;
    uint16_t w, h;
    int workW, workH; // 0: window mode
    bool grey;
};

// What goes to the window is the plain conversion of the picture the painter prepared:
// the frame itself, the doubled field, or the full-screen fit.
TEST_F(FramePainterTest, PaintsThePlainConversionOfThePreparedPicture)
{
    const PaintedCase cases[] = {
        {"window, 1:1", "467E", 353, 241, 0, 0, false},
        {"window, doubled", "412E", 641, 229, 0, 0, false},
        {"window, cut at the right", "412E", 1024, 512, 0, 0, false},
        {"window, greyscale origin", "467E", 320, 228, 0, 0, true},
        {"full screen, odd work area", "467E", 640, 228, 1023, 737, false},
        {"full screen 1920 x 1080", "412E", 704, 576, 1920, 1080, false},
        {"full screen, greyscale origin", "467E", 352, 240, 801, 601, true},
    };
    std::mt19937 random(9);
    for (const PaintedCase& c : cases) {
        SCOPED_TRACE(c.what);
        k.str_ProductID.set(c.product);
        fillPicture(k.m_ShowRing.data.get(), size_t(c.w) * c.h * 3, c.grey, random);
        k.w_FrameWidth = c.w;
        k.w_FrameHeight = c.h;
        k.lp_PaintImage = k.m_ShowRing.data.get();
        const bool full = c.workW > 0;
        if (full) {
            ASSERT_TRUE(painter->setWorkArea(c.workW, c.workH));
        }
        painter->m_bFullScreen = full ? 1 : 0;
        sink.frames.clear();
        ASSERT_EQ(painter->PaintVideoFrame(), 1);
        ASSERT_EQ(sink.frames.size(), 1u);
        const bool doubled = !full && c.w >= 640 && size_t(c.w) * c.h * 6 <= core::kImageBytes;
        const QImage expected = full ? plainConversion(k.lp_PainterBuffer.get(), c.workW, c.workH, c.workW, c.workH)
            : doubled ? plainConversion(k.lp_PaintScaleBuffer.get(), c.w, 2 * c.h, viewer::FramePainter::kViewWidth,
                                        viewer::FramePainter::kViewHeight)
                      : plainConversion(k.m_ShowRing.data.get(), c.w, c.h, viewer::FramePainter::kViewWidth,
                                        viewer::FramePainter::kViewHeight);
        ASSERT_EQ(sink.frames[0].size(), expected.size());
        EXPECT_TRUE(sink.frames[0] == expected);
    }
}

} // namespace

using viewer::DrawFrameMarker;

namespace {
// A frame with guard bytes around it, to catch writes outside.
struct Frame {
    Frame(int width, int height) : w(width), h(height), bytes(static_cast<size_t>(width * height * 3 + 2 * kGuard), 0)
    {}
    static constexpr int kGuard = 64;
    uint8_t* pixels() { return bytes.data() + kGuard; }
    bool marked(int col, int row) const { return bytes[static_cast<size_t>(kGuard + (row * w + col) * 3 + 2)] == 0xFF; }
    int markedCount() const
    {
        int n = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                n += marked(c, r);
        return n;
    }
    bool guardsClean() const
    {
        for (size_t i = 0; i < static_cast<size_t>(kGuard); ++i)
            if (bytes[i] || bytes[bytes.size() - 1 - i])
                return false;
        return true;
    }
    int w, h;
    std::vector<uint8_t> bytes;
};
} // namespace

TEST(FramePainter, DrawFrameMarker)
{
    {
        Frame f(64, 48);
        DrawFrameMarker(f.pixels(), 64, 48, 0xFF0000, 0, 32, 24, 0, 0);
        const int r = 48 - 24;
        EXPECT_TRUE(f.marked(32, r));
        EXPECT_TRUE(f.marked(24, r + 1) && f.marked(40, r - 1)); // horizontal bar ends
        EXPECT_TRUE(f.marked(31, r + 8) && f.marked(33, r - 8)); // vertical bar ends
        EXPECT_TRUE(f.marked(24, r + 8) && f.marked(27, r + 8)); // a corner bracket
        EXPECT_FALSE(f.marked(28, r + 8));
        EXPECT_FALSE(f.marked(24, r + 4));
        // Two bars of 17 x 3 sharing 3 x 3, plus four corner brackets of 7 pixels.
        EXPECT_EQ(f.markedCount(), 51 + 51 - 9 + 4 * 7);
        EXPECT_EQ(f.bytes[Frame::kGuard + (r * 64 + 32) * 3], 0); // blue byte stays 0
    }
    {
        Frame f(32, 32);
        DrawFrameMarker(f.pixels(), 32, 32, 0xFF0000, 0, 3, 16, 0, 0); // clipped on the left
        EXPECT_TRUE(f.marked(0, 16));
        EXPECT_TRUE(f.guardsClean());
    }
    {
        Frame f(32, 32);
        DrawFrameMarker(f.pixels(), 32, 32, 0xFF0000, 0, 16, 0, 0, 0); // centre row above the picture
        // Only the 8 rows of the vertical bar below it, 4 of them with their bracket pixels.
        EXPECT_EQ(f.markedCount(), 8 * 3 + 4 * 2);
        EXPECT_TRUE(f.guardsClean());
    }
    {
        Frame f(4, 4);
        DrawFrameMarker(f.pixels(), 4, 4, 0xFF0000, 0, 65535, 65535, 0, 0); // far outside
        EXPECT_EQ(f.markedCount(), 0);
        EXPECT_TRUE(f.guardsClean());
    }
}
