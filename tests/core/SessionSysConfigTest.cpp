/*
 * Checks how an ALL configuration reply is split into sections, using synthetic replies. allReply
 * builds the bytes from SysCfgOptionTable, UnpackSysCfgAll spreads them over a
 * DeviceConfigSections, and filledWith checks what read and readPppoe give back. The product
 * selects the section order and, together with the firmware, the PPPOE layout, so a reply must be
 * built in the order its product uses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/SysConfig.h"

using namespace core;

namespace {

// An "ALL" reply whose every byte tells its section: section index + 1, ONLINE 0xEE.
std::vector<uint8_t> allReply(bool orderA, size_t onlineBytes)
{
    // Index 12 is in neither order. The two differ only after index 11, where A has 16 and B has
    // 13 to 15.
    const std::vector<int> order = orderA ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16}
                                          : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15};
    std::vector<uint8_t> reply;
    // Marks start at 1, so a section that was never stored, still zero in a fresh object, can't
    // pass for section 0.
    for (int option : order)
        reply.insert(reply.end(), SysCfgOptionTable[option].size, static_cast<uint8_t>(option + 1));
    reply.insert(reply.end(), onlineBytes, 0xEE);
    return reply;
}

// Compares only the first count bytes, so count must not exceed bytes.size(); a count of 0 gives
// true.
bool filledWith(const std::vector<uint8_t>& bytes, uint8_t value, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

} // namespace

TEST(SessionSysConfig, OptionTableNamesAndSizes)
{
    EXPECT_STREQ(SysCfgOptionTable[kSysCfgINF].name, "INF");
    EXPECT_EQ(SysCfgOptionTable[kSysCfgSMTP].size, 440);
    EXPECT_STREQ(SysCfgOptionTable[kSysCfgDVRLIVE].name, "DVRLIVE");
    EXPECT_EQ(SysCfgOptionTable[kSysCfgDVRLIVE].size, 772);
    EXPECT_STREQ(SysCfgOptionTable[kSysCfgALL].name, "ALL");
    // Without ONLINE bytes the reply is just the fixed part, which ties the table's sizes to the
    // two constants.
    EXPECT_EQ(allReply(true, 0).size(), kSysCfgAllFixedA);
    EXPECT_EQ(allReply(false, 0).size(), kSysCfgAllFixedB);
}

TEST(SessionSysConfig, PppoeLayoutByModelAndFirmware)
{
    // 412E changes layout between 1006 and 1007, 467E between 1051 and 1052. Firmware texts
    // shorter or longer than four characters, 10 and 10511, expect New.
    const std::tuple<const char*, const char*, PppoeLayout> cases[] = {
        {"412E", "1006", PppoeLayout::Old}, {"412E", "1007", PppoeLayout::New}, {"412E", "1010", PppoeLayout::New},
        {"650C", "1000", PppoeLayout::Old}, {"427W", "1052", PppoeLayout::New}, {"467E", "1051", PppoeLayout::Old},
        {"467E", "1052", PppoeLayout::New}, {"465E", "10", PppoeLayout::New},   {"467E", "10511", PppoeLayout::New},
    };
    for (const auto& [product, firmware, layout] : cases)
        EXPECT_EQ(PppoeLayoutRule(product, firmware), layout) << product << " " << firmware;
}

TEST(SessionSysConfig, AllReplyUnpacksInBothOrders)
{
    for (const bool orderA : {true, false}) {
        DeviceConfigSections sections;
        const auto reply = allReply(orderA, 100);
        ASSERT_TRUE(UnpackSysCfgAll(reply.data(), reply.size(), orderA ? "412E" : "467E", "1070", sections));
        for (int option = 0; option < kSysCfgONLINE; ++option) {
            const auto bytes = option == kSysCfgPPPOE ? sections.readPppoe(PppoeLayout::New) : sections.read(option);
            EXPECT_TRUE(filledWith(bytes, static_cast<uint8_t>(option + 1), bytes.size())) << option;
        }
        const std::vector<int> present = orderA ? std::vector<int>{16} : std::vector<int>{13, 14, 15};
        const std::vector<int> absent = orderA ? std::vector<int>{13, 14, 15} : std::vector<int>{16};
        for (int option : present)
            EXPECT_TRUE(filledWith(sections.read(option), static_cast<uint8_t>(option + 1), 1)) << option;
        for (int option : absent)
            EXPECT_TRUE(filledWith(sections.read(option), 0, sections.read(option).size())) << option;
        EXPECT_TRUE(filledWith(sections.readPppoe(PppoeLayout::Old), 0, 68));
        // Only 100 bytes followed the fixed part: those are stored, and byte 100 keeps the zero of
        // a fresh object.
        const auto online = sections.read(kSysCfgONLINE);
        EXPECT_TRUE(filledWith(online, 0xEE, 100));
        EXPECT_EQ(online[100], 0);
    }
    DeviceConfigSections old;
    const auto reply = allReply(false, 0);
    ASSERT_TRUE(UnpackSysCfgAll(reply.data(), reply.size(), "467E", "1051", old));
    EXPECT_TRUE(filledWith(old.readPppoe(PppoeLayout::Old), kSysCfgPPPOE + 1, 68));
    EXPECT_TRUE(filledWith(old.readPppoe(PppoeLayout::New), 0, 68));
}

TEST(SessionSysConfig, OnlineAfterTheFixedPart)
{
    // With 300 bytes following, not even the first 240 are taken, yet the unpack succeeds. Each
    // case needs its own object, or the bytes stored for 240 would still be there for 300.
    for (const auto& [following, expectFilled] : {std::pair{size_t{0}, false}, {240, true}, {300, false}}) {
        DeviceConfigSections sections;
        const auto reply = allReply(true, following);
        ASSERT_TRUE(UnpackSysCfgAll(reply.data(), reply.size(), "650C", "1070", sections));
        const auto online = sections.read(kSysCfgONLINE);
        EXPECT_EQ(filledWith(online, 0xEE, 240), expectFilled) << following;
        if (!expectFilled) {
            EXPECT_TRUE(filledWith(online, 0, 240)) << following;
        }
    }
}

TEST(SessionSysConfig, ShortAllReplyStoresOnlyWholeSectionsAndFails)
{
    DeviceConfigSections sections;
    std::vector<uint8_t> marker(36, 0x55);
    // Non-zero values set beforehand show that areas the cut reply doesn't reach are left alone,
    // not cleared.
    std::copy(marker.begin(), marker.end(), sections.area(kSysCfgSYSTEM)); // SYSTEM: 36 bytes
    std::fill_n(sections.area(kSysCfgONLINE), 240, 0x77);
    const auto full = allReply(true, 0);
    // Cut inside PPPOE (bytes 820 to 887): INF to FTP arrive whole.
    const size_t cut = 850;
    // PPPOE has 850 - 820 = 30 of its 68 bytes here, so none of it is stored, while FTP before it
    // is kept although the call fails.
    EXPECT_FALSE(UnpackSysCfgAll(full.data(), cut, "412E", "1070", sections));
    EXPECT_TRUE(filledWith(sections.read(kSysCfgFTP), kSysCfgFTP + 1, 104));
    EXPECT_TRUE(filledWith(sections.readPppoe(PppoeLayout::New), 0, 68)); // not a byte of the cut section
    EXPECT_TRUE(filledWith(sections.read(kSysCfgSYSTEM), 0x55, 36));
    EXPECT_TRUE(filledWith(sections.read(kSysCfgONLINE), 0x77, 240));
    EXPECT_FALSE(UnpackSysCfgAll(full.data(), 0, "412E", "1070", sections));
}
