/*
 * Runs the start-up patching of the SYSTEM, ALARM and INF sections against a recording transport
 * that stands in for the device. Each test serves section bytes or makes calls fail, puts the
 * transport in scope, and only then calls RunStartupSectionPatches. The table-driven test compares
 * the exact order of reads and writes, the shared section copy and the returned outcome with one
 * row of expectations. The plain tests cover failed reads, refused writes and the two patch
 * functions on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/StartupSections.h"
#include "core/SysConfig.h"
#include "fakes/RecordingSectionTransport.h"

using namespace core;
using Call = testfakes::RecordingSectionTransport::Call;

namespace {

// The nonzero filler means the text has no terminator unless a caller adds one, and a stray change
// to another byte breaks the comparison. Nothing checks the bounds: at plus the text length must
// fit in the section.
std::vector<uint8_t> sectionWith(int option, size_t at, std::string_view text)
{
    std::vector<uint8_t> bytes(DeviceConfigSections::size(option), 0x5A);
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Byte 9 holds the map; the rest is filler, so comparing whole vectors also proves that a patch
// left the other 23 bytes alone.
std::vector<uint8_t> alarmWithMap(uint8_t map)
{
    std::vector<uint8_t> bytes(DeviceConfigSections::size(kSysCfgALARM), 0x33);
    bytes[9] = map;
    return bytes;
}

// An expected read carries the section's full size and no bytes, while an expected write carries
// the whole section, so a partial write would not compare equal.
Call read(int option) { return {false, option, uint32_t(DeviceConfigSections::size(option)), 0, {}}; }
Call write(int option, std::vector<uint8_t> bytes)
{
    return {true, option, uint32_t(bytes.size()), 0, std::move(bytes)};
}

// SYSTEM with the title "Lobby" and a full 16-character tail.
const std::vector<uint8_t> kSystem = [] {
    std::vector<uint8_t> b = sectionWith(kSysCfgSYSTEM, 20, "Lobby");
    std::fill(b.begin() + 25, b.end(), 0);
    return b;
}();
// The eight characters fill bytes 24 to 31, so the final X sits at byte 31.
const std::vector<uint8_t> kInfSupervisor = sectionWith(kSysCfgINF, 24, "KRV-316X"); // no zero byte
// Zeroing byte 31 replaces the X, which turns "KRV-316X" into a terminated "KRV-316".
const std::vector<uint8_t> kInfPatched = [] {
    std::vector<uint8_t> b = kInfSupervisor;
    b[31] = 0;
    return b;
}();
// Differs from the supervisor text at byte 30 (2 instead of 6), a byte the patch has to compare.
const std::vector<uint8_t> kInfOther = sectionWith(kSysCfgINF, 24, "KRV-312X");

// One row: what the device serves and refuses, then what must come of it. calls is the complete
// log in order, so an extra call fails the row too. deviceName is empty when SYSTEM is not read or
// its read fails.
struct Case {
    const char* name;
    const char* product;
    const char* firmware;
    uint16_t userLevel;
    std::vector<uint8_t> alarm; // served ALARM
    std::vector<uint8_t> inf;   // served INF
    std::vector<int> failedReads;
    std::vector<Call> calls;
    std::optional<std::string> deviceName;
};

// The rows vary one condition at a time. ALARM is read for 412E at 1010 but not at 1009 or 1006,
// and written only when its map is 0. INF is read only in the rows with user level 30. A failed
// read does not stop the reads after it. The rows copy the section vectors above, so those must
// stay defined before this table.
const Case kCases[] = {
    {"412E 1010 supervisor: title, map 0 to 12, model text terminated",
     "412E",
     "1010",
     30,
     alarmWithMap(0),
     kInfSupervisor,
     {},
     {read(kSysCfgSYSTEM), read(kSysCfgALARM), write(kSysCfgALARM, alarmWithMap(12)), read(kSysCfgINF),
      write(kSysCfgINF, kInfPatched)},
     "Lobby"},
    {"412E 1010: a set map stays",
     "412E",
     "1010",
     20,
     alarmWithMap(5),
     kInfSupervisor,
     {},
     {read(kSysCfgSYSTEM), read(kSysCfgALARM)},
     "Lobby"},
    {"412E 1009: no ALARM", "412E", "1009", 20, alarmWithMap(0), kInfSupervisor, {}, {read(kSysCfgSYSTEM)}, "Lobby"},
    {"467E supervisor with another model text",
     "467E",
     "1040",
     30,
     alarmWithMap(0),
     kInfOther,
     {},
     {read(kSysCfgSYSTEM), read(kSysCfgINF)},
     "Lobby"},
    {"465E guest: SYSTEM only", "465E", "1050", 0, alarmWithMap(0), kInfSupervisor, {}, {read(kSysCfgSYSTEM)}, "Lobby"},
    {"427W supervisor: no SYSTEM, INF patched",
     "427W",
     "1010",
     30,
     alarmWithMap(0),
     kInfSupervisor,
     {},
     {read(kSysCfgINF), write(kSysCfgINF, kInfPatched)},
     std::nullopt},
    {"650C normal user: nothing", "650C", "1100", 20, alarmWithMap(0), kInfSupervisor, {}, {}, std::nullopt},
    {"failed reads patch nothing",
     "412E",
     "1010",
     30,
     alarmWithMap(0),
     kInfSupervisor,
     {kSysCfgSYSTEM, kSysCfgALARM, kSysCfgINF},
     {read(kSysCfgSYSTEM), read(kSysCfgALARM), read(kSysCfgINF)},
     std::nullopt},
    {"an already terminated model text is written again",
     "412E",
     "1006",
     30,
     alarmWithMap(0),
     kInfPatched,
     {},
     {read(kSysCfgSYSTEM), read(kSysCfgINF), write(kSysCfgINF, kInfPatched)},
     "Lobby"},
};

// Carries only the row. The instantiated suite is registered under the Models/ prefix, so the
// plain TESTs below can use the same suite name without this fixture.
class StartupSectionPatches : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(StartupSectionPatches, ReadsPatchesAndSendsInOrder)
{
    const Case& c = GetParam();
    auto transport = std::make_shared<testfakes::RecordingSectionTransport>();
    transport->serve(kSysCfgSYSTEM, kSystem);
    transport->serve(kSysCfgALARM, c.alarm);
    transport->serve(kSysCfgINF, c.inf);
    for (int option : c.failedReads)
        transport->failReads(option);
    testfakes::ScopedSectionTransport scope(transport);

    DeviceConfigSections sections;
    const StartupSectionOutcome outcome = RunStartupSectionPatches(sections, {c.product, c.firmware, c.userLevel});

    EXPECT_EQ(transport->calls(), c.calls);
    EXPECT_EQ(outcome.deviceName, c.deviceName);
    // The shared copy holds what was read, as patched; sections not read (or whose
    // read failed) stay zero.
    for (int option : {kSysCfgSYSTEM, kSysCfgALARM, kSysCfgINF}) {
        // The last matching call wins. In the first row the ALARM read expects map 0, then the
        // write replaces that with the bytes holding map 12.
        std::optional<std::vector<uint8_t>> expected;
        const bool failed = std::find(c.failedReads.begin(), c.failedReads.end(), option) != c.failedReads.end();
        for (const Call& call : c.calls)
            if (call.option == option && !failed)
                expected = call.write ? call.bytes
                                      : (option == kSysCfgSYSTEM      ? kSystem
                                             : option == kSysCfgALARM ? c.alarm
                                                                      : c.inf);
        // No successful read: the copy must still be zero, as a new DeviceConfigSections starts.
        if (!expected)
            expected = std::vector<uint8_t>(DeviceConfigSections::size(option), 0);
        EXPECT_EQ(sections.read(option), *expected) << SysCfgOptionTable[option].name;
    }
    // No row refuses a write, so each expected write must also be reported as sent.
    bool alarmSent = false, infSent = false;
    for (const Call& call : c.calls) {
        alarmSent |= call.write && call.option == kSysCfgALARM;
        infSent |= call.write && call.option == kSysCfgINF;
    }
    EXPECT_EQ(outcome.alarmSent, alarmSent);
    EXPECT_EQ(outcome.infSent, infSent);
    // Every read that was made and failed is listed for the operator, in order.
    std::vector<std::string> failed;
    for (const Call& call : c.calls)
        if (!call.write && std::find(c.failedReads.begin(), c.failedReads.end(), call.option) != c.failedReads.end())
            failed.push_back(std::string("read ") + SysCfgOptionTable[call.option].name);
    // Has to be an ASSERT: the loop below indexes outcome.failures by the expected count.
    ASSERT_EQ(outcome.failures.size(), failed.size());
    // rfind with position 0 is a prefix test: "read ALARM" matches "read ALARM (the video
    // sources)".
    for (size_t i = 0; i < failed.size(); ++i)
        EXPECT_EQ(outcome.failures[i].rfind(failed[i], 0), 0u) << outcome.failures[i];
}

INSTANTIATE_TEST_SUITE_P(Models, StartupSectionPatches, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& paramInfo) {
                             // Test names may hold only letters, digits and underscores, which the
                             // row names do not keep to, so the index is used.
                             return "case" + std::to_string(paramInfo.index);
                         });

TEST(StartupSectionPatches, AFailedReadKeepsTheCopyAndIsListedAndAFullTitleHasNoTerminator)
{
    auto transport = std::make_shared<testfakes::RecordingSectionTransport>();
    // 20 bytes before the title plus its 16 characters make 36, so the title ends with the section
    // and no zero byte follows it.
    std::vector<uint8_t> system(36, 0);
    std::string title = "ABCDEFGHIJKLMNOP"; // 16 characters, the whole field
    std::copy(title.begin(), title.end(), system.begin() + 20);
    transport->serve(kSysCfgSYSTEM, system);
    transport->failReads(kSysCfgALARM); // refused, unanswered or short
    testfakes::ScopedSectionTransport scope(transport);

    DeviceConfigSections sections;
    {
        std::lock_guard lock(sections.lock());
        // Sevens tell a copy that was kept from one that was cleared to zero. The block ends
        // before the run, so the lock is free again by then.
        std::fill_n(sections.area(kSysCfgALARM), DeviceConfigSections::size(kSysCfgALARM), uint8_t(7));
    }
    // At user level 0 INF is not read, which leaves ALARM as the only failure to expect.
    const StartupSectionOutcome outcome = RunStartupSectionPatches(sections, {"412E", "1010", 0});
    EXPECT_EQ(outcome.deviceName, title);
    EXPECT_EQ(sections.read(kSysCfgALARM), std::vector<uint8_t>(24, 7)); // no patch, nothing sent
    EXPECT_FALSE(outcome.alarmSent);
    EXPECT_EQ(outcome.failures, std::vector<std::string>{"read ALARM (the video sources)"});
}

TEST(StartupSectionPatches, AWriteTheDeviceRefusedIsListed)
{
    auto transport = std::make_shared<testfakes::RecordingSectionTransport>();
    transport->serve(kSysCfgSYSTEM, kSystem);
    transport->serve(kSysCfgALARM, alarmWithMap(0));
    transport->serve(kSysCfgINF, kInfSupervisor);
    // Map 0 and the supervisor text at level 30 make both writes happen. The refused ALARM write
    // must not keep INF from being tried, and the failures are listed in call order.
    transport->failWrites(kSysCfgALARM);
    transport->failWrites(kSysCfgINF);
    testfakes::ScopedSectionTransport scope(transport);
    DeviceConfigSections sections;
    const StartupSectionOutcome outcome = RunStartupSectionPatches(sections, {"412E", "1010", 30});
    EXPECT_EQ(outcome.failures,
              (std::vector<std::string>{"write ALARM (the video sources)", "write INF (the model text)"}));
}

TEST(StartupSectionPatches, PatchesTouchOnlyTheirFieldAndRefuseShortSections)
{
    std::vector<uint8_t> alarm = alarmWithMap(0);
    EXPECT_TRUE(PatchAlarmVideoSourceMap(alarm));
    EXPECT_EQ(alarm, alarmWithMap(12));
    // The map is now 12, no longer 0, so a second call changes nothing and returns false.
    EXPECT_FALSE(PatchAlarmVideoSourceMap(alarm));
    // Nine bytes end at index 8, just short of the map at byte 9.
    std::vector<uint8_t> shortAlarm(9, 0);
    EXPECT_FALSE(PatchAlarmVideoSourceMap(shortAlarm));

    std::vector<uint8_t> inf = kInfSupervisor;
    EXPECT_TRUE(PatchInfModelText(inf));
    EXPECT_EQ(inf, kInfPatched);
    // Thirty bytes end at index 29, before the last model digit and the byte to be zeroed.
    std::vector<uint8_t> shortInf(30, 0);
    EXPECT_FALSE(PatchInfModelText(shortInf));
    // The text stops at byte 29 and filler follows, so a match on the first six characters must
    // not be enough.
    std::vector<uint8_t> prefix = sectionWith(kSysCfgINF, 24, "KRV-31");
    EXPECT_FALSE(PatchInfModelText(prefix));
}
