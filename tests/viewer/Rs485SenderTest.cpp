// The RS-485 request: its query parameters by model and target, the session read
// from one snapshot of the target list, the click-to-aim packets and the PTZ
// selection bodies.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/PtzTargetList.h"
#include "viewer/model/Rs485Command.h"
#include "viewer/model/Rs485Sender.h"

using namespace viewer;

namespace {

// Checks how a PTZ command becomes a request: query parameters, packet bytes and the session that
// feeds both. The parameter table turns each result into one string through a small joining
// helper, so the order of the pairs is tested along with their values. The byte tests compare
// whole bodies, including the answers for classes and numbers that are not supported. The session
// tests build a target list, take a snapshot and derive target, ids and privilege from it, the
// last one while a second thread rewrites the list.
std::string query(const Rs485Params& params)
{
    std::string q;
    for (const auto& [name, value] : params)
        q += (q.empty() ? "" : "&") + name + "=" + value;
    return q;
}

// One row of the table: the inputs of Rs485RequestParams and the joined query. An empty cookie
// means that no Cookie pair is expected at all.
struct ParamCase {
    const char* name;
    Rs485Target target;
    Rs485RequestKind kind;
    uint16_t flags;
    const char* cookie;
    const char* expected;
};

Rs485Target target(bool f467, bool multi, bool channelled, bool master, int ordinal, uint8_t cls, uint8_t slaveCls,
                   uint8_t masterCls)
{
    // Aggregate initialisation goes by position, and several neighbours share a type, so
    // reordering the members of Rs485Target could silently swap values here.
    return Rs485Target{f467, multi, channelled, master, ordinal, cls, slaveCls, masterCls};
}

// The trailing underscore keeps the fixture's name apart from the type Rs485Params, which the
// using directive makes visible here.
class Rs485Params_ : public ::testing::TestWithParam<ParamCase> {};

TEST_P(Rs485Params_, InWireOrder)
{
    const ParamCase& c = GetParam();
    EXPECT_EQ(query(Rs485RequestParams(c.target, c.kind, c.flags, c.cookie)), c.expected);
}

constexpr auto Panel = Rs485RequestKind::Panel;
constexpr auto Aim = Rs485RequestKind::Aim;

// Panel and Aim treat PELCO differently by target. For a slave of class 18, flags 0x203 drop the
// PELCO pair on a Panel request but not on Aim; for a channelled master of class 25, Panel sends
// the pair and Aim leaves it out. With MULTICH the recorder is ordinal 0 and sends no CH, so
// linked ordinal 2 becomes CH=1 with MASTER=0. Control=467E is sent even when f467 is false. The
// row names become test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(Targets, Rs485Params_,
                         ::testing::Values(
                             // 467E without MULTICH, third PTZ slave (ordinal 2) of class 18.
                             ParamCase{"SlavePelco", target(true, false, false, false, 2, 18, 18, 10), Panel, 0x7, "C1",
                                       "Control=467E&CH=2&MASTER=0&PELOCO=1&PROTOCOL=PELCO&Cookie=C1"},
                             ParamCase{"SlavePelcoNoPelcoFlag", target(true, false, false, false, 2, 18, 18, 10), Panel,
                                       0x203, "C1", "Control=467E&CH=2&MASTER=0&Cookie=C1"},
                             ParamCase{"SlavePelcoAimIgnoresFlag", target(true, false, false, false, 2, 18, 18, 10),
                                       Aim, 0x203, "", "Control=467E&CH=2&MASTER=0&PELOCO=1&PROTOCOL=PELCO"},
                             ParamCase{"SlavePlain", target(true, false, false, false, 0, 11, 11, 10), Panel, 0, "",
                                       "Control=467E&CH=0&MASTER=0"},
                             // MULTICH: the recorder itself, then the linked devices counted from 0.
                             ParamCase{"MultiChannelRecorder", target(true, true, false, true, 0, 10, 0, 10), Panel, 0,
                                       "", "Control=467E&MASTER=1"},
                             ParamCase{"MultiChannelLinkedPelco", target(true, true, false, true, 2, 18, 0, 18), Panel,
                                       0, "", "Control=467E&CH=1&MASTER=0&PELOCO=1&PROTOCOL=PELCO"},
                             // Masters: the 412E, 427W family and 650C name the channel.
                             ParamCase{"Master467", target(true, false, false, true, 0, 10, 0, 10), Panel, 0, "",
                                       "Control=467E&MASTER=1"},
                             ParamCase{"Master412PelcoD", target(false, false, true, true, 1, 25, 0, 25), Panel, 0, "",
                                       "Control=467E&CH=1&PELOCO=1&PROTOCOL=PELCO&MASTER=1"},
                             ParamCase{"Master412PelcoDAim", target(false, false, true, true, 1, 25, 0, 25), Aim, 0, "",
                                       "Control=467E&CH=1&MASTER=1"},
                             ParamCase{"Master650Plain", target(false, false, true, true, 0, 0, 0, 0), Panel, 0, "K",
                                       "Control=467E&CH=0&MASTER=1&Cookie=K"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace

TEST(PtzAimPacket, BodiesByClass)
{
    // The first byte counts the bytes up to the closing pair 1, 0x32: here 0xD0, 3, 0x52, 0x25 and
    // 0 make 5. Class 8 leaves the 60 out and has no sum.
    EXPECT_EQ(BuildPtzAimPacket(8, 3, 60, 0x25), (std::vector<uint8_t>{5, 0xD0, 3, 0x52, 0x25, 0, 1, 0x32}));
    // The cast keeps the low byte: 208 + 4 + 60 + 82 + 191 = 545, or 0x221, which leaves 0x21.
    const uint8_t sum = uint8_t(0xD0 + 4 + 60 + 0x52 + 0xBF);
    for (uint8_t cls : {uint8_t{11}, uint8_t{18}, uint8_t{25}})
        EXPECT_EQ(BuildPtzAimPacket(cls, 4, 60, 0xBF),
                  (std::vector<uint8_t>{7, 0xD0, 4, 60, 0x52, 0xBF, 0, sum, 1, 0x32}))
            << int(cls);
    // Other classes give three zero bytes, not an empty vector, so a caller cannot detect them
    // with empty().
    EXPECT_EQ(BuildPtzAimPacket(0, 4, 60, 1), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(BuildPtzAimPacket(17, 4, 60, 1), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(PtzSelectBody, NumbersOneToSixteen)
{
    // Numbers 1 to 9 send 5 and then the number plus 5, so 9 gives 0x0E. From 10 on the second
    // byte is 6 and the third is the number minus 5, so 10 gives 5 and 16 gives 11.
    EXPECT_EQ(PtzSelectBody(1), (std::vector<uint8_t>{2, 5, 6, 1, 0x32}));
    EXPECT_EQ(PtzSelectBody(9), (std::vector<uint8_t>{2, 5, 0x0E, 1, 0x32}));
    EXPECT_EQ(PtzSelectBody(10), (std::vector<uint8_t>{2, 6, 5, 1, 0x32}));
    EXPECT_EQ(PtzSelectBody(16), (std::vector<uint8_t>{2, 6, 11, 1, 0x32}));
    // Out-of-range numbers give an empty body, unlike the aim packet's three zeros.
    EXPECT_TRUE(PtzSelectBody(0).empty());
    EXPECT_TRUE(PtzSelectBody(17).empty());
    EXPECT_EQ(PtzControlCentreBody(), (std::vector<uint8_t>{1, 0x10, 1, 0x32}));
}

// The session comes from one snapshot: ordinal, classes and ids of the same version.
TEST(Rs485Session, FromSnapshot)
{
    core::PtzTargetList list;
    // The trailing numbers are list positions. Ordinals count within one kind: masters 0, 1, 2 sit
    // at positions 0, 2, 4 and slaves 0, 1 at positions 1, 3.
    list.Add(2400, 1, 10, core::kTargetMaster); // 0
    list.Add(2400, 7, 11, core::kTargetSlave);  // 1
    list.Add(2400, 2, 12, core::kTargetMaster); // 2
    list.Add(2400, 3, 18, core::kTargetSlave);  // 3
    list.Add(2400, 4, 13, core::kTargetMaster); // 4
    ASSERT_EQ(list.MakeCurrent(core::kTargetMaster, 2), 0);
    // Selecting the slave second makes it the current target, yet the master chosen before it must
    // remain known: the session below expects master id 4 and class 13 beside slave id 3 and class
    // 18.
    ASSERT_EQ(list.MakeCurrent(core::kTargetSlave, 1), 0);

    Rs485SessionInputs in;
    in.product = "467E";
    in.userLevelIndex = 0;
    in.cookie = "C";
    Rs485Session s = MakeRs485Session(list.snapshot(), in);
    EXPECT_FALSE(s.target.currentIsMaster);
    EXPECT_EQ(s.target.ordinal, 1);
    EXPECT_EQ(s.target.slaveClassAtOrdinal, 18);
    EXPECT_EQ(s.target.masterClass, 13);
    EXPECT_EQ(s.currentId, 3);
    EXPECT_EQ(s.currentClass, 18);
    EXPECT_EQ(s.frame.masterId, 4);
    EXPECT_EQ(s.frame.slaveId, 3);
    // The user level index is translated, not copied: index 0 gives 60 and index 2, further down,
    // gives 4.
    EXPECT_EQ(s.frame.privilege, 60);
    EXPECT_TRUE(s.frame.model467Family);
    EXPECT_FALSE(s.target.channelledMaster);

    // Makes the master current again. The product changes too, because channelledMaster is
    // expected for 412E and not for 467E.
    ASSERT_EQ(list.MakeCurrent(core::kTargetMaster, 2), 0);
    in.product = "412E";
    in.userLevelIndex = 2;
    s = MakeRs485Session(list.snapshot(), in);
    EXPECT_TRUE(s.target.currentIsMaster);
    EXPECT_EQ(s.target.ordinal, 2);
    EXPECT_TRUE(s.target.channelledMaster);
    EXPECT_EQ(s.frame.privilege, 4);
    // Feeds the session into the parameter builder to test the two together: master ordinal 2
    // becomes CH=2, and class 13 adds no PELCO pair.
    EXPECT_EQ(query(Rs485RequestParams(s.target, Rs485RequestKind::Panel, 0, s.cookie)),
              "Control=467E&CH=2&MASTER=1&Cookie=C");
}

// The receive and decode threads change the list while a key is pressed: the session
// pairs class and id (and the slave's class for PELOCO) of one version of the entry.
TEST(Rs485Session, OneVersionWhileAnotherThreadChangesTheList)
{
    core::PtzTargetList list;
    list.Add(2400, 1, 10, core::kTargetMaster);
    list.Add(2400, 3, 18, core::kTargetSlave);
    // The slave starts as class 18 with id 3, which is one of the two accepted pairs, so snapshots
    // taken before the writer's first change also count as whole.
    list.MakeCurrent(core::kTargetSlave, 0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Alternates between two entries that differ in both class and id, so a mixture such as
        // class 18 with id 7 would match neither.
        for (int i = 0; !stop.load(); ++i) {
            if (i & 1)
                list.SetSlaveAt(0, 18, 3);
            else
                list.SetSlaveAt(0, 11, 7);
        }
    });
    Rs485SessionInputs in;
    in.product = "467E";
    int mixed = 0;
    for (int i = 0; i < 20000; ++i) {
        const Rs485Session s = MakeRs485Session(list.snapshot(), in);
        // Checks the class and the id in both places where the session carries them, so copies
        // taken from different versions of the entry would show up as well.
        const bool a =
            s.currentClass == 18 && s.currentId == 3 && s.frame.slaveId == 3 && s.target.slaveClassAtOrdinal == 18;
        const bool b =
            s.currentClass == 11 && s.currentId == 7 && s.frame.slaveId == 7 && s.target.slaveClassAtOrdinal == 11;
        // Counts instead of asserting, since a fatal assertion would leave the test with the
        // writer still joinable, and destroying such a thread terminates the program.
        if (!a && !b)
            ++mixed;
    }
    // Must come before join, because the writer loops until it sees this flag.
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
}
