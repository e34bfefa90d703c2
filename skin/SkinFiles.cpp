/*
 * Builds BMP and WAV data as byte vectors in memory and stores such vectors on disk. Both encoders
 * append a header and then the payload through the same small put helpers, so every multi-byte
 * number gets the same byte order. Nothing reaches the disk until writeFile receives the complete
 * vector, and writeFile knows nothing about formats. alarmTone supplies samples that encodeWave
 * can wrap without further scaling.
 */
#include "skin/SkinFiles.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace skin {

namespace {
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    // Shifting instead of copying memory keeps the order independent of the host: 0x1234 always
    // becomes 34 12.
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}
void putTag(std::vector<uint8_t>& out, const char* tag)
{
    // Reads exactly four characters, so a shorter name needs padding, as in "fmt " with its
    // trailing space.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}
} // namespace

std::vector<uint8_t> encodeBmp24(const QImage& source)
{
    // The pixel loop reads scan lines as QRgb, which is valid only for a 32-bit format, hence the
    // conversion first.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const auto w = static_cast<uint32_t>(image.width());
    const auto h = static_cast<uint32_t>(image.height());
    // Rounds a row up to a multiple of four: w = 13 gives 39 + 3 = 42, masked to 40, while w = 4
    // stays at 12.
    const uint32_t stride = (w * 3 + 3) & ~3u;
    const uint32_t pixelBytes = stride * h;
    std::vector<uint8_t> out;
    out.reserve(kBmpHeaderBytes + pixelBytes);
    // file header
    out.push_back('B');
    out.push_back('M');
    put32(out, kBmpHeaderBytes + pixelBytes); // file size
    put16(out, 0);
    put16(out, 0);
    put32(out, kBmpHeaderBytes); // offset of the pixels
    // info header
    put32(out, 40);
    put32(out, w);
    put32(out, h); // positive: rows stored bottom-up
    put16(out, 1); // planes
    put16(out, 24);
    put32(out, 0); // no compression
    put32(out, pixelBytes);
    put32(out, 2835); // 72 dpi in pixels per metre
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (uint32_t row = 0; row < h; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(h - 1 - row)));
        for (uint32_t x = 0; x < w; ++x) {
            out.push_back(static_cast<uint8_t>(qBlue(line[x])));
            out.push_back(static_cast<uint8_t>(qGreen(line[x])));
            out.push_back(static_cast<uint8_t>(qRed(line[x])));
        }
        for (uint32_t pad = w * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // unique_ptr skips its deleter for a null pointer, so fclose runs only after a successful
    // open.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

std::vector<uint8_t> encodeWave(const std::vector<int16_t>& samples, WaveFormat format)
{
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    const uint16_t blockAlign = static_cast<uint16_t>(format.channels * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, format.channels);
    put32(out, format.sampleRate);
    put32(out, format.sampleRate * blockAlign);
    put16(out, blockAlign);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, static_cast<uint16_t>(s));
    return out;
}

std::vector<int16_t> alarmTone(uint32_t sampleRate)
{
    // Four 0.4 s beats alternating 988 Hz and 740 Hz, each with a 10 ms fade in and
    // out so that looping playback does not click.
    constexpr double kBeat = 0.4;
    constexpr int kBeats = 4;
    // At 16000 Hz a beat has 6400 samples and a fade 160, so the tone has 25600 samples.
    const auto beatSamples = static_cast<size_t>(kBeat * sampleRate);
    const auto fade = static_cast<size_t>(0.010 * sampleRate);
    std::vector<int16_t> out;
    out.reserve(beatSamples * kBeats);
    for (int beat = 0; beat < kBeats; ++beat) {
        const double f = beat % 2 == 0 ? 988.0 : 740.0;
        for (size_t i = 0; i < beatSamples; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            double env = 1.0;
            // Below 100 Hz fade is 0 and neither branch runs, which also avoids dividing by zero.
            if (i < fade)
                env = static_cast<double>(i) / static_cast<double>(fade);
            else if (i + fade > beatSamples)
                env = static_cast<double>(beatSamples - i) / static_cast<double>(fade);
            // a fundamental with a little third harmonic sounds like a buzzer, not a sine
            const double v =
                0.8 * std::sin(2 * std::numbers::pi * f * t) + 0.2 * std::sin(2 * std::numbers::pi * 3 * f * t);
            // The two sines sum to at most 1.0, so the peak is about 19660 and fits int16_t.
            out.push_back(static_cast<int16_t>(std::lround(v * env * 0.6 * 32767)));
        }
    }
    return out;
}

} // namespace skin
