/*
 * Checks the firmware comparison, the model families, the capability bits and the peripheral
 * tables, then the values a new kernel record starts with. The comparison and the tables work on
 * their arguments alone. The family checks and the one-argument capability test read the global
 * record g_lpApp, so InitKernelObject has to succeed before a test sets the product code or the
 * mask there.
 */
#include <gtest/gtest.h>

#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "fakes/CoreTestEnvironment.h"

using namespace core;

// The expected value is 0 for equal versions, 1 for a newer device, 2 for an older one and -1 when
// either text is not four characters long.
struct FirmwareCase {
    const char* reference;
    const char* device;
    int expected;
};

// Quotes keep the empty device version visible in a failure message.
void PrintTo(const FirmwareCase& c, std::ostream* os) { *os << '"' << c.reference << "\" vs \"" << c.device << '"'; }

class CompareFirmware : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(CompareFirmware, ComparesCharacterByCharacter)
{
    const auto& c = GetParam();
    EXPECT_EQ(CompareFirmwareVersion(c.reference, c.device), c.expected) << c.reference << " vs " << c.device;
    // The gate: only a lower device version is older; equal, newer and malformed open it.
    EXPECT_EQ(FirmwareOlderThan(c.reference, c.device), c.expected == kFirmwareDeviceOlder)
        << c.reference << " vs " << c.device;
}

// The first differing character decides: "1035" against "1100" differs at the second place, where
// 0 is below 1, so the device is newer whatever follows. A wrong length gives -1 before that rule
// counts: "10350" is not taken as newer although its first four characters match.
INSTANTIATE_TEST_SUITE_P(Cases, CompareFirmware,
                         ::testing::Values(FirmwareCase{"1035", "1035", 0}, FirmwareCase{"1035", "1036", 1},
                                           FirmwareCase{"1035", "1034", 2}, FirmwareCase{"1035", "0999", 2},
                                           FirmwareCase{"1035", "1100", 1}, FirmwareCase{"1035", "2000", 1},
                                           FirmwareCase{"1035", "103A", 1}, // a letter is above every digit
                                           FirmwareCase{"1035", "103", -1}, FirmwareCase{"1035", "10350", -1},
                                           FirmwareCase{"1035", "", -1}, FirmwareCase{"103", "1035", -1},
                                           // signed character codes: a byte above 0x7F is below the digits
                                           FirmwareCase{"1035", "103\xE9", 2}));

TEST(DeviceModels, FamiliesMatchWholeCodesExactly)
{
    struct Case {
        const char* code;
        bool f467, m412, m650, f427;
    };
    // No row sets more than one family. "430W" looks like its neighbours but belongs to none, and
    // a small letter or a trailing blank is enough to miss, so codes are neither trimmed nor
    // folded.
    const Case cases[] = {
        {"467E", true, false, false, false},   {"465E", true, false, false, false},
        {"463E", true, false, false, false},   {"412E", false, true, false, false},
        {"650C", false, false, true, false},   {"427W", false, false, false, true},
        {"425W", false, false, false, true},   {"423W", false, false, false, true},
        {"430W", false, false, false, false},  {"467e", false, false, false, false},
        {"467E ", false, false, false, false}, {"", false, false, false, false},
    };
    CoreTestEnvironment env;
    ASSERT_EQ(InitKernelObject(), 1);
    for (const auto& c : cases) {
        g_lpApp->str_ProductID.set(c.code);
        EXPECT_EQ(IsModel467Family(), c.f467) << c.code;
        EXPECT_EQ(IsModel412(), c.m412) << c.code;
        EXPECT_EQ(IsModel650(), c.m650) << c.code;
        EXPECT_EQ(IsModel427Family(), c.f427) << c.code;
    }
    DeleteKernelObject();
    // The family checks must cope with a deleted record, since they take no argument that could
    // tell them it is gone.
    EXPECT_FALSE(IsModel467Family()); // no record: no model
    EXPECT_EQ(GetMultiChannel(), 0);
}

TEST(DeviceModels, CapabilityAndPeripheralTables)
{
    // An empty request counts as unsupported even when the mask has all bits set. Otherwise the
    // answer is 1 when the bit is in the mask: 0x81 is 0x80 plus 0x01, so 0x02 gives 0.
    EXPECT_EQ(TestDeviceCapability(0, 0xFFFFFFFF), 0);
    EXPECT_EQ(TestDeviceCapability(0x01, 0x81), 1);
    EXPECT_EQ(TestDeviceCapability(0x80, 0x81), 1);
    EXPECT_EQ(TestDeviceCapability(0x02, 0x81), 0);
    // Model numbers and list indexes are not interchangeable: model 25 sits at index 10, while 10
    // taken as a model falls back to index 0. Indexes past 10 also fall back to 0, and the loop
    // proves that 0 to 10 survive the way there and back.
    EXPECT_EQ(PeripheralModelToIndex(25), 10);
    EXPECT_EQ(PeripheralModelToIndex(10), 0);
    EXPECT_EQ(PeripheralModelToIndex(7), 7);
    EXPECT_EQ(PeripheralIndexToModel(10), 25);
    EXPECT_EQ(PeripheralIndexToModel(11), 0);
    EXPECT_EQ(PeripheralIndexToModel(255), 0);
    for (uint8_t i = 0; i <= 10; ++i)
        EXPECT_EQ(PeripheralModelToIndex(PeripheralIndexToModel(i)), i);
}

TEST(DeviceModels, RecordStartValuesAndCapabilityOfTheRecord)
{
    CoreTestEnvironment env;
    ASSERT_EQ(InitKernelObject(), 1);
    AppKernel& k = *g_lpApp;
    EXPECT_EQ(k.i_LifeTime.load(), -1);
    EXPECT_EQ(k.b_StreamType.load(), kStreamMpeg4);
    EXPECT_EQ(k.b_PointerMode.load(), 1);
    EXPECT_EQ(k.b_TurboStep.load(), 5);
    for (const auto& w : k.w_ClickMarker)
        EXPECT_EQ(w.load(), 50);
    EXPECT_EQ(k.str_ProgramVersion.get(), "1.0.4.7");
    // The record starts without its mailbox semaphore; InitProcessResource makes that later.
    EXPECT_FALSE(k.h_MailboxFree);
    // The one-argument form uses the record's own mask, which does not hold this bit until it is
    // set below.
    EXPECT_EQ(TestDeviceCapability(0x80), 0);
    k.DeviceCapabilityMask = 0x81;
    EXPECT_EQ(TestDeviceCapability(0x80), 1);
    // The settings keep "Turbo repeat step" in the record's field.
    k.m_Settings.turboStep() = 7;
    EXPECT_EQ(k.b_TurboStep.load(), 7);
}
