#include "viewer/model/FramePainter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/ViewerHooks.h"
#include "core/WindowMessages.h"
#include "platform/Clock.h"
#include "resample/Resize.h"

namespace viewer {

namespace {

constexpr uint32_t kMarkerColour = 0xFF0000;
constexpr int kResizeNearest = 1;
constexpr int kResizeLinear = 2;

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// One row of n pixels: (B, G, R) byte triplets to 0xFFRRGGBB words, the pixels of a
// 32-bit image. The plain form, one pixel at a time.
void convertRowPlain(const uint8_t* s, uint32_t* d, int n)
{
    for (int x = 0; x < n; ++x, s += 3)
        d[x] = 0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | uint32_t(s[0]);
}

// Four pixels from three words: on a little-endian machine the 12 bytes B0 G0 R0 B1
// G1 R1 B2 G2 R2 B3 G3 R3 read as three words hold each pixel's bytes in the order of
// its word, so shifts put them in place. Reads no byte beyond the row.
void convertRowWords(const uint8_t* s, uint32_t* d, int n)
{
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 4 <= n; x += 4, s += 12, d += 4) {
            uint32_t w[3];
            std::memcpy(w, s, sizeof w);
            d[0] = w[0] | 0xFF000000u;
            d[1] = (w[0] >> 24) | (w[1] << 8) | 0xFF000000u;
            d[2] = (w[1] >> 16) | (w[2] << 16) | 0xFF000000u;
            d[3] = (w[2] >> 8) | 0xFF000000u;
        }
    }
    convertRowPlain(s, d, n - x);
}

using RowConverter = void (*)(const uint8_t*, uint32_t*, int);

#if defined(__x86_64__)
// Four pixels a step with the byte shuffle of SSSE3: a 16-byte load of which 12 bytes
// are used, so the steps stop while those 16 bytes still lie inside the row (3x + 16
// <= 3n) and the words form finishes the row. The stores bypass the cache: the image
// goes to the GUI thread and is not read here again, and a store that first has to
// fetch its line is what the conversion spends most of its time on. They need a
// 16-byte boundary: the pixels before it go the words way.
__attribute__((target("ssse3"))) void convertRowSsse3(const uint8_t* s, uint32_t* d, int n)
{
    const auto address = reinterpret_cast<uintptr_t>(d);
    if (address % 4 != 0) {
        convertRowWords(s, d, n);
        return;
    }
    const int lead = std::min(n, int((16 - address % 16) % 16 / 4));
    convertRowWords(s, d, lead);
    s += 3 * lead;
    d += lead;
    n -= lead;
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 6 <= n; x += 4, s += 12, d += 4) {
        const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(bgr, order), alpha));
    }
    _mm_sfence(); // the streamed stores are ordered before whatever hands the image over
    convertRowWords(s, d, n - x);
}

RowConverter rowConverter()
{
    static const RowConverter best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") ? convertRowSsse3 : convertRowWords;
    }();
    return best;
}
#else
RowConverter rowConverter() { return convertRowWords; }
#endif

} // namespace

FramePainter::FramePainter(core::AppKernel& kernel, PainterSink& sink, PainterSources sources)
    : k_(kernel), sink_(sink), sources_(std::move(sources)),
      snapshots_([](const std::string& text) { core::viewerHooks().showMessageText(text); }, sources_.writeSnapshot)
{
    if (!sources_.tickCount)
        sources_.tickCount = [] { return platform::tickCount(); };
}

bool FramePainter::setWorkArea(int width, int height)
{
    workWidth_ = 0;
    workHeight_ = 0;
    fullScreenBytes_ = 0;
    k_.lp_PainterBuffer.reset();
    if (width <= 0 || height <= 0)
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 3;
    k_.lp_PainterBuffer.reset(new (std::nothrow) uint8_t[bytes]);
    if (!k_.lp_PainterBuffer)
        return false;
    workWidth_ = width;
    workHeight_ = height;
    fullScreenBytes_ = bytes;
    return true;
}

PainterTexts FramePainter::texts() const
{
    std::lock_guard lock(textMutex_);
    return texts_;
}

QImage FramePainter::bottomUpBgrToImage(const uint8_t* picture, int width, int height, int outWidth, int outHeight)
{
    outWidth = std::min(outWidth, width);
    outHeight = std::min(outHeight, height);
    QImage image(outWidth, outHeight, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const size_t stride = size_t(width) * 3;
    const RowConverter convertRow = rowConverter();
    uchar* const bits = image.bits();
    const size_t bytesPerLine = size_t(image.bytesPerLine());
    // Whole rows, in the order they lie in memory (the picture's bottom row first): the
    // picture was just written on another core, and read forwards it streams in at
    // about twice the rate it does row by row backwards.
    for (int y = outHeight - 1; y >= 0; --y)
        convertRow(picture + size_t(height - 1 - y) * stride,
                   reinterpret_cast<uint32_t*>(bits + size_t(y) * bytesPerLine), outWidth);
    return image;
}

int FramePainter::PaintVideoFrame()
{
    if (k_.dw_VideoRunning.load() == 0)
        return 0;

    int w = k_.w_FrameWidth.load();
    int h = k_.w_FrameHeight.load();
    const uint8_t* shown = k_.lp_PaintImage.load();
    uint8_t* picture = const_cast<uint8_t*>(shown);
    const std::string product = k_.str_ProductID.get();

    if (picture != nullptr && w > 0 && h > 0 && size_t(w) * size_t(h) * 3 <= core::kImageBytes) {
        // Line doubling of the half-height fields (640 x 228 -> 640 x 456): only when
        // the doubled picture fits the scaling buffer; a larger frame (640 x 480 would
        // need 1,843,200 bytes) is painted undoubled.
        uint8_t* doubleBuffer = k_.lp_PaintScaleBuffer.get();
        if (w >= 640 && !core::IsModel650(product) && doubleBuffer != nullptr
            && size_t(w) * size_t(h) * 2 * 3 <= core::kImageBytes) {
            resample::imageResize_8u_C3R(picture, {w, h}, w * 3, {0, 0, w, h}, doubleBuffer, w * 3, {w, 2 * h}, 1.0,
                                         2.0, kResizeLinear);
            picture = doubleBuffer;
            h *= 2;
        }

        const bool fullScreen = m_bFullScreen.load() != 0;
        if (fullScreen && workWidth_ > 0 && workHeight_ > 0 && k_.lp_PainterBuffer) {
            const bool enter = m_bFullScreenPending.exchange(0) != 0;
            const int W = workWidth_, H = workHeight_;
            uint8_t* full = k_.lp_PainterBuffer.get();
            resample::imageResize_8u_C3R(picture, {w, h}, w * 3, {0, 0, w, h}, full, W * 3, {W, H},
                                         double(W) / double(w), double(H) / double(h), kResizeNearest);
            sink_.showFrame(bottomUpBgrToImage(full, W, H, W, H), true, enter);
        } else {
            if (k_.b_PointerMode.load() == 2 && k_.w_MarkerCountdown.load() > 0) {
                DrawFrameMarker(picture, uint16_t(w), uint16_t(h), kMarkerColour, 2, k_.w_ClickMarker[0].load(),
                                k_.w_ClickMarker[1].load(), 0, 0);
                k_.w_MarkerCountdown.fetch_sub(1);
            }
            sink_.showFrame(bottomUpBgrToImage(picture, w, h, kViewWidth, kViewHeight), false, false);
        }

        // The motion-area editor's picture: only when it fits the editor's buffer.
        core::MotionSetupFrame& motion = k_.m_MotionSetupFrame;
        const size_t motionBytes = size_t(w) * size_t(h) * 3;
        if (motion.dw_Request.load() != 0 && motion.lp_Buffer && motionBytes <= core::kImageBytes) {
            motion.w_Width = uint16_t(w);
            motion.w_Height = uint16_t(h);
            std::memcpy(motion.lp_Buffer.get(), picture, motionBytes);
            motion.dw_Request = 0;
            if (auto ready = motion.h_FrameReady.get())
                ready->release(1);
        }
        if (motionFrameSink)
            motionFrameSink(picture, w, h);

        // The snapshot holds what the window shows: the doubled picture and the marker.
        // A copy goes to the snapshot writer, which encodes and writes it on its own
        // thread (and tells the operator, and the trace log, when it cannot): the disk
        // never holds the painting. It is named by the moment it was painted.
        if (k_.dw_SnapshotRequest.exchange(0) != 0) {
            media::SnapshotJob job;
            job.folder = k_.m_Settings.m_strSnapshotPath.get();
            job.width = w;
            job.height = h;
            job.taken = std::time(nullptr);
            try {
                job.picture.assign(picture, picture + size_t(w) * size_t(h) * 3);
                snapshots_.submit(std::move(job));
            } catch (const std::bad_alloc&) {
                snapshots_.refuse(job, ENOMEM);
            }
        }
    }

    const uint32_t now = sources_.tickCount();
    const int32_t elapsed = int32_t(now - k_.dw_RateStartTick.load());

    std::string alarmInput;
    if (const uint16_t mask = sources_.alarmMask ? sources_.alarmMask() : 0; mask != 0) {
        int n = 1;
        while ((mask & (1u << (n - 1))) == 0)
            ++n;
        alarmInput = std::to_string(n);
    }
    {
        std::lock_guard lock(textMutex_);
        texts_.alarmInput = alarmInput;
    }

    if (elapsed >= 0 && uint32_t(elapsed) >= kRatePeriodMs)
        updateRates(now, elapsed);

    const PainterTexts t = texts();
    sink_.setSecondaryTexts(t.status2, t.alarmInput);

    core::setEvent(k_.h_FinishShowImageJobEvent);
    return 1;
}

void FramePainter::updateRates(uint32_t now, int32_t elapsed)
{
    // The frame marks live in the record: the thread that starts a stream zeroes them
    // with the frame count, so the first period of a stream counts its own frames only.
    const uint32_t shown = k_.dw_ShownFrames.load();
    k_.dw_FrameMarkNow.exchange(shown);
    const uint32_t previous = k_.dw_FrameMarkPrev.exchange(shown);
    const uint32_t frames = shown >= previous ? shown - previous : previous - shown;
    const float fps = float(frames) * 1000.0f / float(elapsed);

    // Bytes per second times 8, divided by 1024, in 64 bits: 32 bits would wrap once
    // a period brings more than about 4 MB. Taken and cleared in one step, so that a
    // byte counted meanwhile goes into the next period instead of getting lost.
    const uint64_t bytes = k_.dw_ReceivedBytes.exchange(0);
    const uint64_t kbps = ((bytes * 1000u / uint64_t(elapsed)) * 8u) / 1024u;
    const uint32_t shownKbps = uint32_t(std::min<uint64_t>(kbps, UINT32_MAX));

    k_.dw_DataRateKbps.exchange(shownKbps);
    k_.dw_RateStartTick.exchange(now);

    if (core::IsModel467Family(k_.str_ProductID.get()))
        platform::PostMessage(k_.h_MainDialogHandle.load(), core::WM_INFO_REFRESH);

    const std::string title = sources_.titleText ? sources_.titleText() : std::string();
    std::string status;
    {
        std::lock_guard lock(textMutex_);
        texts_.frameRate = format("FR:%.2f fps ", double(fps));
        char dr[48];
        std::snprintf(dr, sizeof dr, "DR:%" PRIu32 " kbps ", shownKbps);
        texts_.dataRate = dr;
        texts_.status2 = title.empty() ? std::string() : "HU: " + title;
        status = k_.dw_VideoLoss.load() != 0 ? std::string("Video Loss!") : texts_.frameRate + texts_.dataRate;
    }
    sink_.setStatusText(status);
}

int DrawFrameMarker(uint8_t* frame, uint16_t width, uint16_t height, uint32_t colour, int /*style*/, uint16_t x,
                    uint16_t y, uint16_t /*x2*/, uint16_t /*y2*/)
{
    if (!frame)
        return 1;
    const int w = width, h = height, cx = x;
    const int r = h - static_cast<int>(y); // centre row in the bottom-up frame
    auto inside = [&](int col, int row) { return col >= 0 && col < w && row >= 0 && row < h; };
    auto plot = [&](int col, int row) {
        if (!inside(col, row))
            return;
        uint8_t* p = frame + (static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)) * 3;
        p[0] = static_cast<uint8_t>(colour & 0xFF);
        p[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
        p[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    };
    auto inBracket = [](int d) { return (d >= -8 && d <= -5) || (d >= 5 && d <= 8); };
    // Horizontal bar (three rows) with the bracket pixels of its columns.
    for (int col = cx - 8; col <= cx + 8; ++col) {
        if (!inside(col, r))
            continue;
        plot(col, r - 1);
        plot(col, r);
        plot(col, r + 1);
        if (inBracket(col - cx)) {
            plot(col, r - 8);
            plot(col, r + 8);
        }
    }
    // Vertical bar (three columns) with the bracket pixels of its rows.
    for (int row = r - 8; row <= r + 8; ++row) {
        if (!inside(cx, row))
            continue;
        plot(cx - 1, row);
        plot(cx, row);
        plot(cx + 1, row);
        if (inBracket(row - r)) {
            plot(cx - 8, row);
            plot(cx + 8, row);
        }
    }
    return 1;
}

} // namespace viewer
