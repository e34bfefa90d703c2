// The firmware image's parts, the folder tables, the method table and the progress
// arithmetic: pure functions, one table of cases each.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "connect/model/FirmwareImage.h"
#include "connect/model/FirmwareUpload.h"
#include "platform/Bytes.h"

using namespace connection;

namespace {

// One part: header word (type | length << 4) and `length` bytes of `fill`.
void addPart(std::vector<uint8_t>& image, uint8_t type, uint32_t length, uint32_t declared = UINT32_MAX,
             uint8_t fill = 0xA5)
{
    // The low four bits hold the type and the upper 28 the length: type 1 with 2000 bytes gives
    // 2000 * 16 + 1 = 32001. UINT32_MAX stands for "declare the true length"; another value makes
    // the header disagree with the data.
    const uint32_t word = type | ((declared == UINT32_MAX ? length : declared) << 4);
    const size_t at = image.size();
    image.resize(at + 4 + length, fill);
    // The pointer is taken after the resize, which may move the buffer. The resize put `fill` into
    // the four header bytes too, and this overwrites them.
    platform::bytes::putU32(image.data() + at, word);
}

// A refused image has an empty `parts`, since the test expects no part from it, not even the valid
// ones before the fault.
struct ParseCase {
    const char* name;
    std::vector<uint8_t> image;
    ImageParseResult result;
    std::vector<std::pair<uint8_t, uint32_t>> parts; // type, length
};

std::vector<ParseCase> parseCases()
{
    std::vector<ParseCase> cases;
    {
        ParseCase c{"ThreePartsFillTheFile", {}, ImageParseResult::Ok, {{1, 2000}, {0, 900}, {4, 1}}};
        addPart(c.image, 1, 2000);
        addPart(c.image, 0, 900);
        addPart(c.image, 4, 1);
        cases.push_back(c);
    }
    {
        // A part of length 0 is only its header word, yet it is listed and the next part starts
        // right behind it.
        ParseCase c{"EmptyPartCounts", {}, ImageParseResult::Ok, {{4, 0}, {1, 3}}};
        addPart(c.image, 4, 0);
        addPart(c.image, 1, 3);
        cases.push_back(c);
    }
    cases.push_back({"EmptyFile", {}, ImageParseResult::NoPart, {}});
    // Three bytes can't hold a header word. Unlike the empty file, this is a cut part and not a
    // missing one.
    cases.push_back({"ShortHeaderWord", {0x11, 0x00, 0x00}, ImageParseResult::Truncated, {}});
    {
        ParseCase c{"LastPartLongerThanFile", {}, ImageParseResult::Truncated, {}};
        addPart(c.image, 1, 100);
        // The header declares 11 bytes, but only 10 follow.
        addPart(c.image, 0, 10, 11);
        cases.push_back(c);
    }
    {
        ParseCase c{"TrailingBytesAfterLastPart", {}, ImageParseResult::Truncated, {}};
        addPart(c.image, 1, 8);
        // The single byte left after the 12 bytes of the whole part is too short for another
        // header.
        c.image.push_back(0x01);
        cases.push_back(c);
    }
    {
        ParseCase c{"UnknownType7", {}, ImageParseResult::UnknownType, {}};
        addPart(c.image, 1, 8);
        addPart(c.image, 7, 8);
        cases.push_back(c);
    }
    {
        ParseCase c{"MaximumLengthWordOnSmallFile", {}, ImageParseResult::Truncated, {}};
        // Read low byte first, the word is 0xFFFFFFF1: type 1 and length 268,435,455, the largest
        // that 28 bits hold, with three bytes behind it.
        c.image = {0xF1, 0xFF, 0xFF, 0xFF, 1, 2, 3};
        cases.push_back(c);
    }
    {
        // 255 is the largest count that fits in eight bits; the next case has one part more, which
        // eight bits would count as 0.
        ParseCase c{"Exactly255Parts", {}, ImageParseResult::Ok, {}};
        for (int i = 0; i < 255; ++i) {
            addPart(c.image, 4, 1);
            c.parts.push_back({4, 1});
        }
        cases.push_back(c);
    }
    {
        ParseCase c{"Parts256WouldWrapTheCount", {}, ImageParseResult::TooManyParts, {}};
        for (int i = 0; i < 256; ++i)
            addPart(c.image, 4, 1);
        cases.push_back(c);
    }
    return cases;
}

class ImageParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ImageParse, SplitsOrRefusesTheWholeImage)
{
    const ParseCase& c = GetParam();
    std::vector<FirmwareImagePart> parts{{9, 9, 9}}; // must be replaced or cleared
    EXPECT_EQ(ParseFirmwareImage(c.image, parts), c.result);
    ASSERT_EQ(parts.size(), c.parts.size());
    // Follows the parts through the image. A part's offset points at its data, four bytes past its
    // header: the first case gives 4, 2008 and 2912.
    size_t offset = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].type, c.parts[i].first) << i;
        EXPECT_EQ(parts[i].length, c.parts[i].second) << i;
        EXPECT_EQ(parts[i].offset, offset + 4) << i;
        offset += 4 + parts[i].length;
    }
    // The parts of an accepted image must cover it to the last byte; in the first case 2004 + 904
    // + 5 = 2913.
    if (c.result == ImageParseResult::Ok) {
        EXPECT_EQ(offset, c.image.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageParse, ::testing::ValuesIn(parseCases()),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(FirmwarePartTypes, NamesAndValuesByType)
{
    EXPECT_EQ(ChunkedPartTypeName(0), "BOOT");
    EXPECT_EQ(ChunkedPartTypeName(1), "KERNEL");
    EXPECT_EQ(ChunkedPartTypeName(4), "HTML");
    // The streaming upload numbers the types differently from the image header: 0 and 1 change
    // places and 4 becomes 2.
    EXPECT_EQ(StreamPartTypeValue(0), 1);
    EXPECT_EQ(StreamPartTypeValue(1), 0);
    EXPECT_EQ(StreamPartTypeValue(4), 2);
    for (uint8_t t : {uint8_t{2}, uint8_t{3}, uint8_t{5}, uint8_t{7}, uint8_t{15}})
        EXPECT_FALSE(IsKnownPartType(t)) << int(t);
}

TEST(FirmwareFileTable, RowsByChannelCount)
{
    const struct {
        const char* product;
        const char* kernel;
    } rows[] = {{"467E", "KERNEL16.BIN"}, {"465E", "KERNEL8.BIN"}, {"463E", "KERNEL4.BIN"}};
    // The products differ in row 0, the kernel's name. Rows 6 to 17 hold the twelve LANGU files,
    // so file n is in row n + 5; the test checks both ends of that run.
    for (const auto& r : rows) {
        const FirmwareFileNames* table = FirmwareFileTable(r.product);
        ASSERT_NE(table, nullptr) << r.product;
        EXPECT_EQ((*table)[0], r.kernel);
        EXPECT_EQ((*table)[1], "BOOT.BIN");
        EXPECT_EQ((*table)[5], "HTML.BIN");
        EXPECT_EQ((*table)[6], "LANGU1.GZ");
        EXPECT_EQ((*table)[17], "LANGU12.GZ");
        EXPECT_EQ((*table)[18], "PLAYER.BIN");
    }
    // An unlisted product has no table, and the match is case-sensitive, so callers must check for
    // null.
    EXPECT_EQ(FirmwareFileTable("412E"), nullptr);
    EXPECT_EQ(FirmwareFileTable("467e"), nullptr);
}

TEST(FirmwareProgress, SixtyFourBitsAndClamped)
{
    // 67,108,864 * 100 is 6,710,886,400, above the 32-bit limit of 4,294,967,295.
    const uint64_t image = 64ull << 20; // 64 MB: bytes x 100 passes 32 bits
    EXPECT_EQ(ProgressPercent(image / 2, image), 50);
    // The division rounds down, so 100 appears only once the last byte is sent.
    EXPECT_EQ(ProgressPercent(image - 1, image), 99);
    EXPECT_EQ(ProgressPercent(image, image), 100);
    EXPECT_EQ(ProgressPercent(image + 4, image), 100);
    // A total of 0 gives 0 percent and must not reach the division.
    EXPECT_EQ(ProgressPercent(5, 0), 0);
    // Monotonic over the range where 32 bits wrapped.
    int last = 0;
    // Starts just below the wrap: 40,000,000 * 100 still fits in 32 bits, while 43,000,000 * 100
    // doesn't, so a 32-bit product would make the percentage fall there.
    for (uint64_t sent = 40'000'000; sent <= image; sent += 1'000'000) {
        const int p = ProgressPercent(sent, image);
        EXPECT_GE(p, last) << sent;
        last = p;
    }
}

struct MethodCase {
    const char* product;
    const char* version;
    UploadMethod method;
};

class MethodTable : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodTable, ByFamilyAndVersion)
{
    EXPECT_EQ(ChooseUploadMethod(GetParam().product, GetParam().version), GetParam().method);
}

// The pairs 1069/1070 and 1012/1013 sit on either side of the version where a family changes from
// chunked to streaming. An empty version counts as new for the 412E, 427W stays chunked even at
// 9999, and the unsupported 430W gets None.
INSTANTIATE_TEST_SUITE_P(
    Cases, MethodTable,
    ::testing::Values(
        MethodCase{"467E", "1069", UploadMethod::ChunkedFolder}, MethodCase{"467E", "1070", UploadMethod::StreamFolder},
        MethodCase{"463E", "1100", UploadMethod::StreamFolder},
        MethodCase{"465E", "10700", UploadMethod::StreamFolder}, // other length: not older
        MethodCase{"412E", "1012", UploadMethod::ChunkedImage}, MethodCase{"412E", "1013", UploadMethod::StreamImage},
        MethodCase{"412E", "", UploadMethod::StreamImage}, MethodCase{"427W", "9999", UploadMethod::ChunkedImage},
        MethodCase{"423W", "1000", UploadMethod::ChunkedImage}, MethodCase{"650C", "1013", UploadMethod::ChunkedImage},
        MethodCase{"430W", "1013", UploadMethod::None}));

} // namespace
