// Arbitrary bytes as the live stream. The first input bytes choose the header
// format, the device model and a table of receive sizes; the rest is the stream.
// The stream is split twice, once in the chosen receive sizes and once in whole
// 1,400-byte reads: both must give the same frames (the cut of the stream into
// receives must not matter), every frame must fit the slot and begin FF D8 FF DB,
// and AddressSanitizer watches the exactly sized slot for overruns.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzEnvironment.h"
#include "media/StreamSplitter.h"

namespace {

constexpr size_t kSlotBytes = 102400;

struct Frame {
    media::RTPH_Struct record;
    std::vector<uint8_t> bytes;
};

std::vector<Frame> split(const uint8_t* stream, size_t size, uint8_t envBits, uint32_t format, const uint8_t* pieces,
                         size_t pieceCount)
{
    fuzzing::FuzzEnvironment env(envBits);
    media::FrameHeaderParser parser(&env);
    parser.m_dwNewHeaderFormat = format;
    media::StreamSplitter splitter(parser);
    std::vector<uint8_t> slot(kSlotBytes);
    media::RTPH_Struct record;
    std::vector<Frame> frames;
    splitter.beginFrame(slot.data(), slot.size(), &record);
    size_t pos = 0, piece = 0;
    for (;;) {
        if (splitter.process() == media::StreamSplitter::Step::FrameReady) {
            const uint32_t n = record.dwFrameLength;
            if (n > kSlotBytes || !media::IsJpegFrame(slot.data(), n))
                __builtin_trap();
            frames.push_back({record, std::vector<uint8_t>(slot.begin(), slot.begin() + n)});
            splitter.beginFrame(slot.data(), slot.size(), &record);
            continue;
        }
        if (pos == size)
            break;
        const size_t capacity = splitter.receiveCapacity();
        if (capacity == 0 || capacity > media::StreamSplitter::kReadSize)
            __builtin_trap();
        size_t n = pieceCount ? size_t(pieces[piece++ % pieceCount]) * 6 + 1 : capacity;
        if (n > capacity)
            n = capacity;
        if (n > size - pos)
            n = size - pos;
        std::memcpy(splitter.receiveBuffer(), stream + pos, n);
        splitter.received(n);
        pos += n;
    }
    return frames;
}

bool sameRecord(const media::RTPH_Struct& a, const media::RTPH_Struct& b)
{
    return a.dwFrameLength == b.dwFrameLength && a.byChannel == b.byChannel && a.byView == b.byView
        && a.dwTimeStamp == b.dwTimeStamp && a.byVideoLoss == b.byVideoLoss && a.byResolution == b.byResolution
        && a.dwHeaderLength == b.dwHeaderLength && a.stDeviceTime == b.stDeviceTime;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint32_t format = data[0] & 1;
    const uint8_t envBits = data[1];
    const size_t pieceCount = 1 + (data[2] & 7);
    if (size < 3 + pieceCount)
        return 0;
    const uint8_t* pieces = data + 3;
    const uint8_t* stream = pieces + pieceCount;
    const size_t streamSize = size - 3 - pieceCount;

    const std::vector<Frame> cut = split(stream, streamSize, envBits, format, pieces, pieceCount);
    const std::vector<Frame> whole = split(stream, streamSize, envBits, format, nullptr, 0);
    if (cut.size() != whole.size())
        __builtin_trap();
    for (size_t i = 0; i < cut.size(); ++i) {
        if (cut[i].bytes != whole[i].bytes || !sameRecord(cut[i].record, whole[i].record))
            __builtin_trap();
    }
    return 0;
}
