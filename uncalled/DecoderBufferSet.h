#pragma once
// The buffers of one decoder slot and one further buffer, freed with the object.
// Constructing it clears the decoder's five global state words. Nothing in the
// program constructs it.

#include <array>
#include <cstdint>
#include <vector>

namespace media {

// The decoder's global state words, cleared by each new DecoderBufferSet.
extern std::array<uint32_t, 5> g_decoderStateWords;

struct DecoderSlot {
    std::array<std::vector<uint8_t>, 5> buffers;
};

class DecoderBufferSet {
public:
    DecoderBufferSet();
    virtual ~DecoderBufferSet() = default;
    DecoderBufferSet(const DecoderBufferSet&) = delete;
    DecoderBufferSet& operator=(const DecoderBufferSet&) = delete;

    DecoderSlot slot;
    std::vector<uint8_t> buffer;
};

} // namespace media
