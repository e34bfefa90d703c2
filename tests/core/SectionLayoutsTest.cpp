/*
 * Checks the tables that place fields inside the device's configuration sections, and the views
 * that read and write those fields in a raw byte buffer. The first test walks the layouts,
 * compares real byte overlaps with declared ones, counts the tables per option and pins sizes and
 * offsets. The second fills buffers with known bytes, so a value read shows its offset, and
 * compares whole buffers after writing, so a stray write shows too.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

#include "core/SectionLayouts.h"

using namespace core;

namespace {
// Treats a field as the half-open range from offset to end(). A field ending at 4 and one starting
// at 4 do not overlap, since 4 < 4 is false.
bool overlap(const SectionField& a, const SectionField& b) { return a.offset < b.end() && b.offset < a.end(); }
// Matches by address, in either order, so an overlap entry must point to the same field objects
// that the layout lists; an equal copy would not match.
bool declared(const SectionLayout& layout, const SectionField* a, const SectionField* b)
{
    for (const FieldOverlap& o : layout.overlaps)
        if ((o.first == a && o.second == b) || (o.first == b && o.second == a))
            return true;
    return false;
}
} // namespace

// Every field lies inside its section (or its record, for a section of records),
// has an element width that fits its kind, and shares bytes with another field only
// where the layout declares it; every declared overlap is real. Every section a
// page reads or writes has a table.
TEST(SectionLayouts, FieldsLieInsideTheirSectionAndOverlapOnlyWhereDeclared)
{
    ASSERT_FALSE(sectionLayouts().empty());
    std::vector<int> tables(kSysCfgOptionCount, 0);
    for (const SectionLayout& layout : sectionLayouts()) {
        const size_t size = DeviceConfigSections::size(layout.option);
        const char* section = SysCfgOptionTable[layout.option].name;
        ++tables[size_t(layout.option)];
        ASSERT_GT(size, 0u) << section;
        const size_t span = layout.recordSize != 0 ? layout.recordSize : size;
        // Records must fill the section exactly: a 44-byte section of 16-byte records would leave
        // 12 bytes over. The guard also avoids a modulo by zero.
        if (layout.recordSize != 0) {
            EXPECT_EQ(size % layout.recordSize, 0u) << section;
        }
        for (const SectionField* f : layout.fields) {
            EXPECT_GT(f->width, 0u) << section << " " << f->name;
            EXPECT_GT(f->count, 0u) << section << " " << f->name;
            EXPECT_LE(f->end(), span) << section << " " << f->name;
            const size_t numberWidth = f->kind == FieldKind::U8 ? 1
                : f->kind == FieldKind::U16                     ? 2
                : f->kind == FieldKind::U32                     ? 4
                                                                : 0;
            if (numberWidth) {
                EXPECT_EQ(f->width, numberWidth) << section << " " << f->name;
            }
        }
        // Starting j after i visits a pair once and keeps a field from being compared with itself,
        // which would count as an overlap.
        for (size_t i = 0; i < layout.fields.size(); ++i)
            for (size_t j = i + 1; j < layout.fields.size(); ++j) {
                const SectionField* a = layout.fields[i];
                const SectionField* b = layout.fields[j];
                EXPECT_EQ(overlap(*a, *b), declared(layout, a, b)) << section << ": " << a->name << " / " << b->name;
            }
    }
    for (int option = 0; option < kSysCfgOptionCount; ++option) {
        const bool fieldless = option == kSysCfgIMG || option == kSysCfgDVROSD || option == kSysCfgALL;
        // Exact counts also catch two tables for one option. A new option needs a table or a place
        // in the exception list above.
        EXPECT_EQ(tables[size_t(option)], fieldless ? 0 : 1) << SysCfgOptionTable[option].name;
    }
    // The section sizes the pages grow a short section to.
    const std::pair<int, size_t> sizes[] = {
        {kSysCfgRS485, rs485_section::kSize},   {kSysCfgDVRLIVE, dvrlive_section::kSize},
        {kSysCfgDVRREC, dvrrec_section::kSize}, {kSysCfgALARM, alarm_section::kSize},
        {kSysCfgSECURE, secure_section::kSize}, {kSysCfgPERI, peri_section::kSize},
        {kSysCfgONLINE, online_section::kSize}};
    for (const auto& [option, size] : sizes)
        EXPECT_EQ(SysCfgOptionTable[option].size, size) << SysCfgOptionTable[option].name;
    // The shared bytes named by the layouts.
    EXPECT_EQ(system_section::kSenderOverflow.offset, 4);
    // Bytes 4 to 35 against the title's 20 to 35: the title covers the last 16 of the overflow's
    // 32 bytes.
    EXPECT_EQ(system_section::kSenderOverflow.end(), 36u);
    EXPECT_EQ(system_section::kTitle.offset, 20);
    EXPECT_EQ(system_section::kTitle.end(), 36u);
}

TEST(SectionLayouts, ViewsReadAndWriteTheirFieldsInPlaceAndNothingElse)
{
    std::vector<uint8_t> alarm(DeviceConfigSections::size(kSysCfgALARM));
    // Byte n holds 0x40 + n, so 0x42 from postPictures() means it was read at offset 2.
    std::iota(alarm.begin(), alarm.end(), uint8_t(0x40));
    const std::vector<uint8_t> before = alarm;
    AlarmSection view(alarm);
    EXPECT_EQ(view.postPictures(), 0x42);
    EXPECT_EQ(view.method(), 0x43);
    EXPECT_EQ(view.resolution(), 0x45);
    EXPECT_EQ(view.duration(), 0x4746); // little-endian
    EXPECT_EQ(view.videoSourceMap(), 0x49);
    EXPECT_EQ(view.inputMode(0), 0x48);
    // Input modes start at byte 8, so index 15 is byte 23, and 0x40 + 23 is 0x57. Index 16 is past
    // the last one: it reads as 0 and cannot be set.
    EXPECT_EQ(view.inputMode(15), 0x57);
    EXPECT_EQ(view.inputMode(16), 0);
    EXPECT_FALSE(view.setInputMode(16, 1));

    EXPECT_TRUE(view.setDuration(65535));
    EXPECT_TRUE(view.setMethod(3));
    EXPECT_TRUE(view.setVideoSourceMap(12));
    std::vector<uint8_t> expected = before;
    expected[6] = expected[7] = 0xFF;
    expected[3] = 3;
    expected[9] = 12;
    EXPECT_EQ(alarm, expected);
    EXPECT_EQ(view.inputMode(1), 12); // the 412E's byte 9 is the 467E's channel 2

    std::vector<uint8_t> system(DeviceConfigSections::size(kSysCfgSYSTEM), 0xAA);
    SystemSection sys(system);
    EXPECT_TRUE(sys.setTitle("Front door"));
    EXPECT_EQ(sys.title(), "Front door");
    EXPECT_EQ(system[19], 0xAA);
    EXPECT_EQ(system[35], 0); // zero-filled to the end
    EXPECT_TRUE(sys.setTitle("0123456789ABCDEFGH"));
    EXPECT_EQ(sys.title(), "0123456789ABCDEF"); // cut to 16, no terminator
    // The overflow's second half is the title.
    EXPECT_EQ(sys.senderOverflow().substr(0, 16), std::string(16, char(0xAA)));

    std::vector<uint8_t> inf(DeviceConfigSections::size(kSysCfgINF));
    inf[20] = 0x01;
    inf[23] = 0x80;
    // Byte 20 is the lowest of the four mask bytes and byte 23 the highest, which gives
    // 0x80000001.
    InfSection infView(inf);
    EXPECT_EQ(infView.capabilityMask(), 0x80000001u);
    EXPECT_TRUE(infView.setModelText("KRV-316"));
    EXPECT_EQ(infView.modelText(), "KRV-316");
    EXPECT_EQ(infView.modelTextBytes().size(), 8u);

    // A view over bytes too short for a field reads 0 and writes nothing.
    std::vector<uint8_t> cut(8, 0x11);
    // Eight bytes end at offset 7, while the video source map sits at offset 9.
    AlarmSection shortView(cut);
    EXPECT_EQ(shortView.videoSourceMap(), 0);
    EXPECT_FALSE(shortView.setVideoSourceMap(1));
    EXPECT_EQ(cut, std::vector<uint8_t>(8, 0x11));
    EXPECT_TRUE(InfSection(cut).modelTextBytes().empty());
}
