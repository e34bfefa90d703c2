// Arbitrary bytes as a frame on the local message channel. Checks that a frame is
// taken only whole (its size exactly the header plus its count, the count within
// the bound) and that a taken frame encodes back to the very same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzScratch.h"
#include "platform/LocalChannel.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto frame = platform::parseLocalFrame(std::span<const uint8_t>(data, size));
    if (!frame)
        return 0;
    check(frame->bytes.size() <= platform::kMaxCopyBytes);
    if (frame->type == platform::LocalFrame::Type::Message)
        check(frame->bytes.empty());
    const std::vector<uint8_t> again = platform::encodeLocalFrame(*frame);
    check(again.size() == size && std::equal(again.begin(), again.end(), data));
    return 0;
}
