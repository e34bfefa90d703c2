// Replays the fuzz corpus kept in tests/data/fuzz/ (seeds and every input that once
// made a fuzz target fail) through the fuzz targets' own checks, in the ordinary
// and the sanitizer builds. A failing check traps, which fails the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define LLVMFuzzerTestOneInput fuzzFrameHeader
#include "fuzz/FrameHeaderFuzzer.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzStreamSplitter
#include "fuzz/StreamSplitterFuzzer.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

using Entry = int (*)(const uint8_t*, size_t);

size_t replay(const std::string& target, Entry entry)
{
    const std::filesystem::path folder = std::filesystem::path(CORVEXA_TEST_DATA) / "fuzz" / target;
    size_t count = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(file.path().string());
        EXPECT_EQ(entry(bytes.data(), bytes.size()), 0);
        ++count;
    }
    return count;
}

TEST(StreamFuzzRegression, FrameHeaderCorpus) { EXPECT_GT(replay("fuzz_frame_header", fuzzFrameHeader), 0u); }

TEST(StreamFuzzRegression, StreamSplitterCorpus) { EXPECT_GT(replay("fuzz_stream_splitter", fuzzStreamSplitter), 0u); }

} // namespace
