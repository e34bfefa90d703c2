// The control panel's decisions: which command a key sends with which repeat and
// flags, when a key sends nothing, the turbo pictures and the pan-tilt power key's
// answers to the PTZ selection.

#include <gtest/gtest.h>

#include "core/StringTable.h"
#include "viewer/model/ControlFile.h"
#include "viewer/model/PanelCommands.h"
#include "viewer/model/PanelTable.h"

using namespace viewer;

namespace {

// Runs the control panel's decision functions on plain inputs and compares the returned records,
// with no window or connection involved. The fixture parses a small control file and binds it
// before each of its tests, and the command and power key tests look up their expected commands in
// those same bindings. A decision points at a command inside the bindings, so the fixture holds
// them for as long as a test compares. The picture, PTZ selection and small-rule tests use no
// bindings and call the free functions directly.
class PanelDecisions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device count of 2 goes with the two names in the loop below; change both together.
        std::string text = "[DEVICE NUMBER]\n2\n";
        for (const char* name : {"PTZ PELCO", "4CH NETWORK DVR"}) {
            text += std::string("[DEVICE NAME]\n") + name + "\n";
            // Both records carry the same code bytes, so the bytes cannot tell which device a
            // command came from. The tests therefore compare command addresses.
            text += "[POWER]\n0x01 0x50\n[JOYSTICK_LEFT]\n0x01 0x4C\n[JOYSTICK_MENU]\n0x01 0x4D\n"
                    "[SELECT]\n0x01 0x53\n[AUTO]\n0x01 0x41\n";
        }
        text += "[EOF]\nEND\n";
        // A fatal failure in SetUp keeps the test body from running, so no test works on bindings
        // of a file that did not parse.
        ASSERT_TRUE(file.parse(text));
        BindControlProtocols(file, bindings);
    }
    PanelSend send(int cls, int entry, bool turbo = false, int level = 0, bool f467 = false)
    {
        PanelKeyContext c;
        c.deviceClass = cls;
        c.turboOn = turbo;
        // A step of 5 differs from the normal repeat of 1, so a repeat of 5 can come from turbo
        // alone.
        c.turboStep = 5;
        c.userLevelIndex = level;
        c.model467Family = f467;
        return DecidePanelSend(c, entry, bindings);
    }
    ControlFile file;
    ControlBindings bindings;
};

} // namespace

// Runs one table row per key press. For rows that are not Send, the repeat and flags columns are
// placeholders and are not compared; kind and message are compared in every row.
TEST_F(PanelDecisions, CommandKeys)
{
    struct Case {
        int cls, entry;
        bool turbo;
        int level;
        bool f467;
        PanelSend::Kind kind;
        uint8_t repeat;
        uint16_t flags;
        uint32_t message;
    };
    using K = PanelSend::Kind;
    // The MENU rows vary level and family separately: levels 2 and 3 are ignored with f467 set,
    // level 1 passes, and level 3 passes once f467 is false. Class 11 has no record in the
    // fixture's file, which is what yields NoProtocol.
    const Case cases[] = {
        {18, 54, false, 0, true, K::Send, 1, 0x7, 0},   // LEFT
        {18, 54, true, 0, true, K::Send, 5, 0x7, 0},    // LEFT with turbo
        {10, 43, true, 0, true, K::Send, 1, 0, 0},      // SELECT never repeats (hidden in class 10)
        {18, 24, false, 0, true, K::Send, 1, 0x203, 0}, // AUTO of PTZ PELCO: no PELCO pair
        {10, 56, false, 2, true, K::Ignored, 0, 0, 0},  // MENU: guest of a 467E
        {10, 56, false, 3, true, K::Ignored, 0, 0, 0},  // MENU: normal user of a 467E
        {10, 56, false, 1, true, K::Send, 1, 0x7, 0},   // MENU: high user
        {10, 56, false, 3, false, K::Send, 1, 0x7, 0},  // MENU: anyone on other models
        {11, 54, false, 0, true, K::NoProtocol, 0, 0, core::IDS_NO_COMMAND_PROTOCOL}, // class without a record
        {18, 59, false, 0, true, K::Ignored, 0, 0, 0},                                // turbo is a local key
        {18, 67, false, 0, true, K::Ignored, 0, 0, 0},                                // ACTION/PRESET too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.cls << " entry " << c.entry << " level " << c.level);
        const PanelSend s = send(c.cls, c.entry, c.turbo, c.level, c.f467);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.messageId, c.message);
        if (c.kind == K::Send) {
            // A missing command ends the whole test here, so the remaining rows do not run.
            ASSERT_NE(s.command, nullptr);
            // Compares addresses: the decision must return the bound command itself, and the panel
            // entry number is directly its index in the device's command array.
            EXPECT_EQ(s.command, &bindings.device(c.cls)->commands[size_t(c.entry)]);
            EXPECT_EQ(s.repeat, c.repeat);
            EXPECT_EQ(s.flags, c.flags);
        }
    }
}

TEST_F(PanelDecisions, PowerKey)
{
    // Class 18 does have a record, so this message comes from the false second argument alone. The
    // next line passes true with an unbound class and gets the other message.
    EXPECT_EQ(DecidePowerSend(18, false, bindings).messageId, core::IDS_COULD_NOT_CONNECT);
    EXPECT_EQ(DecidePowerSend(11, true, bindings).messageId, core::IDS_NO_COMMAND_PROTOCOL);
    const PanelSend s = DecidePowerSend(18, true, bindings);
    ASSERT_EQ(s.kind, PanelSend::Kind::Send);
    // The power command is held beside the command array, not in it, so it has no entry number.
    EXPECT_EQ(s.command, &bindings.device(18)->power);
    EXPECT_EQ(s.repeat, 1);
    EXPECT_EQ(s.flags, 0);
}

TEST(PanelTurbo, PicturesOfTheSkin)
{
    // Layout mode 3: P_QVGA.
    const auto on = TurboImages(3, true);
    // Fatal because the lines below index up to element 4.
    ASSERT_EQ(on.size(), 8u);
    EXPECT_EQ(on[0].entry, 54);
    EXPECT_EQ(on[0].flat, "BMP/P_QVGA_LEFT_TURBO.bmp");
    EXPECT_EQ(on[0].over, "BMP/P_QVGA_LEFT_TURBO_OVER.bmp");
    EXPECT_EQ(on[4].entry, 30);
    // Zoom pictures carry no layout prefix and mark the hover state with "_a", while the direction
    // pictures use the prefix and "_OVER".
    EXPECT_EQ(on[4].flat, "BMP/2Col_zoom_turbo_in.bmp");
    EXPECT_EQ(on[4].over, "BMP/2Col_zoom_turbo_in_a.bmp");
    const auto off = TurboImages(0, false);
    // With turbo off the names lose their turbo part, and mode 0 changes the direction prefix to
    // N_VGA.
    EXPECT_EQ(off[1].flat, "BMP/N_VGA_UP.bmp");
    EXPECT_EQ(off[1].over, "BMP/N_VGA_UP_OVER.bmp");
    EXPECT_EQ(off[7].flat, "BMP/2Col_focus_out.bmp");
}

TEST(PanelPtzPower, AnswersOfTheSelection)
{
    // Slaves 0-9 of class 11, slave 12 (number 13) of class 8, the rest missing.
    auto slaveClass = [](int n) -> uint8_t { return n < 10 ? 11 : n == 12 ? 8 : 0; };
    // In the expected columns, select -1 means no slave is selected, image -1 goes with a refused
    // number, and an empty body means nothing to send.
    struct Case {
        const char* name;
        bool slave;
        int result, number;
        bool f467, fw1035, cap;
        uint8_t pointer;
        uint32_t message;
        int select;
        int image;
        std::vector<uint8_t> body;
        uint8_t newPointer;
    };
    // Numbers count from 1 and slaves from 0, so number 13 asks for slave 12, of class 8, and
    // number 12 finds class 0 and is refused. Number 0 would ask for slave -1, for which the
    // lambda answers 11, so it has to be refused by range and not by class. Result 20 returns to
    // the centre when a slave is current, ignoring the number, but acts like OK when a master is
    // current.
    const Case cases[] = {
        {"Number10", false, 1, 10, false, false, false, 1, 0, 9, 1, {2, 6, 5, 1, 0x32}, 2},
        {"Number9", false, 1, 9, false, false, false, 1, 0, 8, 1, {2, 5, 0x0E, 1, 0x32}, 2},
        {"Number17", false, 1, 17, false, false, false, 1, core::IDS_PTZ_NUMBER_INVALID, -1, -1, {}, 0},
        {"Number0", false, 1, 0, false, false, false, 1, core::IDS_PTZ_NUMBER_INVALID, -1, -1, {}, 0},
        {"MissingSlave", false, 1, 12, false, false, false, 1, core::IDS_PTZ_NUMBER_INVALID, -1, -1, {}, 0},
        {"PlainPtzNoAim", false, 1, 13, false, false, false, 2, 0, 12, 1, {2, 6, 8, 1, 0x32}, 1},
        {"New467NeedsCapability", false, 1, 1, true, true, false, 1, 0, 0, 1, {2, 5, 6, 1, 0x32}, 1},
        {"New467WithCapability", false, 1, 1, true, true, true, 1, 0, 0, 1, {2, 5, 6, 1, 0x32}, 2},
        {"Old467Aims", false, 1, 1, true, false, false, 1, 0, 0, 1, {2, 5, 6, 1, 0x32}, 2},
        {"EscFromMasterReadsNumber", false, 20, 3, false, false, false, 1, 0, 2, 1, {2, 5, 8, 1, 0x32}, 2},
        {"EscFromSlave", true, 20, 3, false, false, false, 2, 0, -1, 0, {1, 0x10, 1, 0x32}, 1},
        {"OkFromSlave", true, 1, 2, false, false, false, 2, 0, 1, 1, {2, 5, 7, 1, 0x32}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtzPowerInput in;
        in.currentIsSlave = c.slave;
        in.dialogResult = c.result;
        in.number = c.number;
        in.slaveClassAt = slaveClass;
        in.model467Family = c.f467;
        in.firmwareNotOlderThan1035 = c.fw1035;
        in.ptzCapability = c.cap;
        in.pointerMode = c.pointer;
        const PtzPowerOutcome out = DecidePtzPower(in);
        EXPECT_EQ(out.messageId, c.message);
        EXPECT_EQ(out.selectSlave, c.select);
        EXPECT_EQ(out.keyImage, c.image);
        EXPECT_EQ(out.body, c.body);
        // The new pointer mode follows the target: class 8 gives 1 even when the mode was 2, and
        // class 11 gives 2. With f467 and fw1035 both set, class 11 gives 2 only if cap is set
        // too.
        EXPECT_EQ(out.pointerMode, c.newPointer);
    }

    // CANCEL: the picture of the current kind; the 467E family reads the slaves again.
    PtzPowerInput cancel;
    // Result 2 is CANCEL. No slave lookup is supplied, as the answer depends on the current kind
    // and the family.
    cancel.dialogResult = 2;
    cancel.currentIsSlave = true;
    cancel.model467Family = true;
    PtzPowerOutcome out = DecidePtzPower(cancel);
    EXPECT_EQ(out.keyImage, 1);
    EXPECT_TRUE(out.rereadSlaves);
    EXPECT_TRUE(out.body.empty());
    // Reuses the same input with both fields flipped, so the picture changes to 0 and the reread
    // is dropped.
    cancel.currentIsSlave = false;
    cancel.model467Family = false;
    out = DecidePtzPower(cancel);
    EXPECT_EQ(out.keyImage, 0);
    EXPECT_FALSE(out.rereadSlaves);

    // Tooltips: from a master "PTZ_CONTROL_OFF", back to the centre "PTZ_CONTROL_ON".
    PtzPowerInput fromMaster;
    fromMaster.dialogResult = 1;
    fromMaster.number = 1;
    fromMaster.slaveClassAt = slaveClass;
    // Comparing with a filled optional tells "set the tooltip to off" apart from "leave the
    // tooltip alone", which a plain bool test would mix up.
    EXPECT_EQ(DecidePtzPower(fromMaster).tipOn, std::optional<bool>(false));
    PtzPowerInput back;
    back.currentIsSlave = true;
    back.dialogResult = 20;
    EXPECT_EQ(DecidePtzPower(back).tipOn, std::optional<bool>(true));
    EXPECT_TRUE(DecidePtzPower(back).backToMaster);
}

TEST(PanelKeys, SmallRules)
{
    // The values 2 and 3 are refused when the second argument is true; 3 passes again when it is
    // false.
    EXPECT_FALSE(PtzPowerAllowed(2, true));
    EXPECT_FALSE(PtzPowerAllowed(3, true));
    EXPECT_TRUE(PtzPowerAllowed(1, true));
    EXPECT_TRUE(PtzPowerAllowed(3, false));
    EXPECT_EQ(RetrSetValue(1), 0);
    EXPECT_EQ(RetrSetValue(0), 1);
    EXPECT_EQ(ToggledPointerMode(1), 2);
    EXPECT_EQ(ToggledPointerMode(2), 1);
    // Modes 1 and 2 swap, while 0 stays 0, so toggling cannot switch on a mode that was not there.
    EXPECT_EQ(ToggledPointerMode(0), 0);
    // Eight entries, as many as TurboImages returns; 54 and 30 are the ones whose pictures are
    // checked above.
    for (int e : {30, 31, 32, 33, 54, 55, 57, 58})
        EXPECT_TRUE(panelEntryUsesTurbo(e)) << e;
    // Includes SELECT (43), MENU (56) and the turbo key itself (59).
    for (int e : {0, 43, 56, 59, 62})
        EXPECT_FALSE(panelEntryUsesTurbo(e)) << e;
}
