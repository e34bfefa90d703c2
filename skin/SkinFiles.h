#pragma once
// Writers of the generated files: uncompressed 24-bit bottom-up BMP, and a
// 16-bit PCM RIFF/WAVE file. Both write field by field in little-endian order.

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace skin {

// BMP layout: 14-byte file header, 40-byte info header, rows of BGR padded to 4 bytes.
constexpr int kBmpHeaderBytes = 54;

std::vector<uint8_t> encodeBmp24(const QImage& image);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

struct WaveFormat {
    uint32_t sampleRate = 16000;
    uint16_t channels = 1;
};
// 16-bit PCM samples, interleaved when stereo.
std::vector<uint8_t> encodeWave(const std::vector<int16_t>& samples, WaveFormat format);

// The alarm: about 1.6 s of a two-tone warble, 16 kHz mono.
std::vector<int16_t> alarmTone(uint32_t sampleRate);

} // namespace skin
