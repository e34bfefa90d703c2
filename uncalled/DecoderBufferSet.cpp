/*
 * Keeps five process-wide state words, zeroed whenever a DecoderBufferSet is constructed.
 */
#include "uncalled/DecoderBufferSet.h"

namespace media {

std::array<uint32_t, 5> g_decoderStateWords{};

DecoderBufferSet::DecoderBufferSet() { g_decoderStateWords.fill(0); }

} // namespace media
