/*
 * Checks how a device control file becomes device records and how a record's command becomes an
 * RS-485 frame. Text goes through load or parse into a ControlFile, BindControlProtocols points
 * device classes at its records, and BuildRs485Frame fills a command template from a context and
 * from the parameters of the command's owner. Bindings and owners are plain addresses into the
 * records, so the ControlFile has to outlive them unchanged. Problems found on reading arrive at a
 * sink, which the tests record and compare. The shipped file is run through the same path.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fakes/ScratchFolder.h"
#include "viewer/model/ControlFile.h"
#include "viewer/model/PanelTable.h"
#include "viewer/model/Rs485Command.h"

using namespace viewer;

namespace viewer {
// GoogleTest finds this overload through the argument's namespace, so it has to stay in viewer to
// be used for the text of failed comparisons.
void PrintTo(const ControlFileMessage& m, std::ostream* os)
{
    *os << "{issue " << static_cast<int>(m.issue) << ", line " << m.line << ", message " << m.messageId << "}";
}
} // namespace viewer

namespace {

std::string fixture(const char* name) { return std::string(CORVEXA_TEST_DATA) + "/viewer/" + name; }

struct Recorded {
    std::vector<ControlFileMessage> messages;
    // The returned sink holds a pointer to this object, so the object must stay alive and in place
    // while a load can report.
    ControlFileSink sink()
    {
        return [this](const ControlFileMessage& m) { messages.push_back(m); };
    }
};

std::vector<uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

} // namespace

// ---------------------------------------------------------------- whole files

struct FileCase {
    const char* file;
    bool loaded;
    std::vector<ControlFileMessage> messages;
};

class ControlFileCases : public ::testing::TestWithParam<FileCase> {};

// The vectors compare by length and order, so an extra, missing or reordered message fails just as
// a wrong line number does.
TEST_P(ControlFileCases, ResultAndReportedLines)
{
    const FileCase& c = GetParam();
    Recorded r;
    ControlFile file;
    EXPECT_EQ(file.load(fixture(c.file), r.sink()), c.loaded);
    EXPECT_EQ(r.messages, c.messages);
}

using I = ControlFileIssue;
// Each expected message gives issue, line and message id; lines count from 1, and 0 is used when
// the file could not be opened. The boolean is independent of the list: ctrl_bounds.ini reports
// eleven lines and still loads, while a missing END fails the load.
INSTANTIATE_TEST_SUITE_P(Files, ControlFileCases,
                         ::testing::Values(
                             // CRLF, TABs, lower case, a count-0 command, last line "End" without LF.
                             FileCase{"ctrl_good.ini", true, {}},
                             // Reading stops at END: the data after it is never looked at.
                             FileCase{"ctrl_end_then_data.ini", true, {}},
                             // Data outside a known section (also with a blank in or after the brackets),
                             // a short command keeping its bytes, a command line without any token.
                             FileCase{"ctrl_messages.ini",
                                      true,
                                      {{I::UnknownSection, 1, 4084},
                                       {I::UnknownSection, 5, 4084},
                                       {I::UnknownSection, 7, 4084},
                                       {I::ShortCommand, 11, 4051},
                                       {I::MissingCount, 13, 4051}}},
                             // Every bound of the format: each offending line skipped, the rest read.
                             FileCase{"ctrl_bounds.ini",
                                      true,
                                      {{I::NoDevice, 4, 0},
                                       {I::BadParameter, 8, 0},
                                       {I::BadParameter, 9, 0},
                                       {I::BadParameter, 10, 0},
                                       {I::PlaceholderOutOfRange, 15, 0},
                                       {I::LineTooLong, 17, 0},
                                       {I::BadDeviceNumber, 19, 0},
                                       {I::NameTooLong, 21, 0},
                                       {I::NoDevice, 23, 0},
                                       {I::TooManyDevices, 26, 0},
                                       {I::NoDevice, 28, 0}}},
                             FileCase{"ctrl_bad_number.ini",
                                      true,
                                      {{I::BadDeviceNumber, 2, 0},
                                       {I::BadDeviceNumber, 3, 0},
                                       {I::BadDeviceNumber, 4, 0},
                                       {I::BadDeviceNumber, 5, 0}}},
                             FileCase{"ctrl_no_number.ini", true, {{I::TooManyDevices, 2, 0}, {I::NoDevice, 4, 0}}},
                             // Without its END line the file does not load, and the operator is told why.
                             FileCase{"ctrl_no_end.ini", false, {{I::MissingEnd, 7, 4094}}},
                             FileCase{"ctrl_end_blank.ini", false, {{I::MissingEnd, 6, 4094}}},
                             FileCase{"no_such_file.ini", false, {{I::OpenFailed, 0, 4094}}},
                             FileCase{"", false, {{I::OpenFailed, 0, 4094}}} // the fixture folder itself
                             ),
                         [](const auto& paramInfo) {
                             // GoogleTest wants a non-empty name of letters, digits and
                             // underscores. The folder case has an empty file name and needs a
                             // substitute, and ctrl_good.ini becomes ctrl_good_ini.
                             std::string name = paramInfo.param.file[0] ? paramInfo.param.file : "folder";
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(ControlFile, GoodFileContents)
{
    ControlFile file;
    ASSERT_TRUE(file.load(fixture("ctrl_good.ini")));
    ASSERT_EQ(file.count(), 3);

    const ControlDevice& d = file.device(0);
    EXPECT_EQ(d.name, "PTZ PELCO D"); // upper-cased on reading
    EXPECT_EQ(d.parameters[0], 0x2A);
    EXPECT_EQ(d.parameters[9], 0x1F);
    // "0X%d" is the device-id placeholder 0x0D, bit 2 of the mask.
    EXPECT_EQ(d.commands[0].bytes, bytes({0xFF, 0xC0, 0x0D, 0x57, 0x7F}));
    EXPECT_EQ(d.commands[0].placeholderMask, 0x4u);
    // The frame builder reads parameters through this pointer, so it must lead to the record
    // inside the file and not to a copy.
    EXPECT_EQ(d.commands[0].owner, &d);
    EXPECT_EQ(d.commands[1].count(), 0); // "0x00": a command without bytes
    EXPECT_EQ(d.commands[2].count(), 0); // left out of the file
    EXPECT_EQ(d.displayValue, 0);        // "0x01": only leading decimal digits count
    EXPECT_EQ(file.device(2).displayValue, 12);

    // Two records of one name: the class binds to the earlier one.
    ControlBindings bindings;
    // The result is 1 although class 8 stays unbound, so it does not promise a record for each
    // class and callers have to test the pointer.
    EXPECT_EQ(BindControlProtocols(file, bindings), 1);
    EXPECT_EQ(bindings.device(25), &file.device(0));
    EXPECT_EQ(bindings.device(0), &file.device(2));
    EXPECT_EQ(bindings.device(8), nullptr);
    EXPECT_EQ(bindings.device(26), nullptr);
}

TEST(ControlFile, RejectedLinesLeaveOtherRecordsAlone)
{
    ControlFile file;
    ASSERT_TRUE(file.load(fixture("ctrl_bounds.ini")));
    ASSERT_EQ(file.count(), 2); // the second [DEVICE NUMBER] did not re-create the array
    const ControlDevice& ptz = file.device(0);
    EXPECT_EQ(ptz.name, "PTZ");
    EXPECT_EQ(ptz.parameters[5], 0x7E);
    EXPECT_EQ(ptz.parameters[3], 0);
    EXPECT_EQ(ptz.parameters[4], 0);
    // The over-long name's command did not land in the previous record.
    EXPECT_EQ(ptz.commands[0].bytes, bytes({0x22}));
    EXPECT_EQ(ptz.commands[1].count(), 0); // placeholder beyond byte 31 refused
    EXPECT_EQ(ptz.commands[2].count(), 0); // over-long line refused
    EXPECT_EQ(file.device(1).name, "CAMERA");
    EXPECT_EQ(file.device(1).power.count(), 0);
}

TEST(ControlFile, ShortCommandKeepsCountAndBytesRead)
{
    ControlFile file;
    ASSERT_TRUE(file.load(fixture("ctrl_messages.ini")));
    ASSERT_EQ(file.count(), 1);
    // The command announces five bytes but only two could be read. The count stays 5 and the
    // remaining places hold zero.
    EXPECT_EQ(file.device(0).commands[0].bytes, bytes({0xFF, 0xC0, 0, 0, 0}));
}

TEST(ControlFile, ClearIsHarmlessTwiceAndParseReplaces)
{
    ControlFile file;
    file.clear();
    ASSERT_TRUE(file.load(fixture("ctrl_good.ini")));
    // The new text carries one record and no final line feed. The three records loaded before must
    // be gone, not added to.
    EXPECT_TRUE(file.parse("[DEVICE NUMBER]\n1\n[DEVICE NAME]\nX\n[EOF]\nEND"));
    EXPECT_EQ(file.count(), 1);
    file.clear();
    file.clear();
    EXPECT_EQ(file.count(), 0);
    EXPECT_EQ(file.find("X"), nullptr);
}

TEST(ControlFile, LineReductionAndHexBytes)
{
    std::string line;
    // The result is the number of characters consumed, line end included, so a reader can step to
    // the next line: tab, a, b, blank, c, CR and LF make 7. The leading tab is dropped while the
    // inner blank stays.
    EXPECT_EQ(ReadControlLine("\tab c\r\nrest", line), 7u);
    EXPECT_EQ(line, "AB C");
    EXPECT_EQ(ReadControlLine("no lf", line), 5u);
    EXPECT_EQ(line, "NO LF");
    // The stored text is capped but the returned count is not; otherwise a reader would resume in
    // the middle of the long line.
    EXPECT_EQ(ReadControlLine(std::string(100000, 'a') + "\n", line), 100001u);
    EXPECT_EQ(line.size(), static_cast<size_t>(kMaxControlLine) + 1); // capped, still seen as too long

    EXPECT_EQ(ParseHexByte('F', 'f'), 0xFF);
    // A character that is no hex digit counts as zero, so a placeholder such as %D is stored as
    // its second digit, 0x0D.
    EXPECT_EQ(ParseHexByte('%', 'D'), 0x0D);
    EXPECT_EQ(ParseHexByte('G', '1'), 0x01);
}

TEST(ControlFile, LoadControlFileReadsTheProgramFolder)
{
    const testfakes::ScratchFolder scratch("ctrl-program");
    const auto dir = scratch.fsPath();
    ::setenv("CORVEXA_PROGRAM_DIR", dir.c_str(), 1);

    Recorded r;
    ControlFile file;
    EXPECT_EQ(LoadControlFile(file, r.sink()), 0);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].messageId, 4094);

    std::filesystem::copy_file(fixture("ctrl_good.ini"), dir / "CtrlFile.ini");
    // An empty sink is accepted, so a caller may load without listening for messages.
    EXPECT_EQ(LoadControlFile(file, {}), 1);
    EXPECT_EQ(file.count(), 3);
    ::unsetenv("CORVEXA_PROGRAM_DIR");
}

// However many lines are bad, the operator hears of the file once: the first bad
// line, named with the file, and the failure when the file does not load. Every
// issue still reaches the trace.
TEST(ControlFile, LoadControlFileTellsTheOperatorOnce)
{
    struct Case {
        const char* fixture;
        int result;
        size_t traced;     // issues passed on for the trace only
        int shownId;       // id of the one message shown
        const char* shown; // what its text says after the file's path
    };
    // Traced and shown messages are counted apart. For ctrl_messages.ini all five issues are
    // traced and one shown message repeats the first, so the sink is called six times. For
    // ctrl_no_end.ini the missing END appears only in the shown text, so nothing is traced.
    const Case cases[] = {
        {"ctrl_garbage.ini", 0, 29, 4094,
         "Open device control file is failed\n{path}, line 1: Web Server don't support this command!"},
        {"ctrl_messages.ini", 1, 5, 4084, "{path}, line 1: Web Server don't support this command!"},
        {"ctrl_no_end.ini", 0, 0, 4094, "Open device control file is failed\n{path}, line 7: no \"END\" line in [EOF]"},
        {"ctrl_good.ini", 1, 0, 0, ""},
    };
    const testfakes::ScratchFolder scratch("ctrl-once");
    const auto dir = scratch.fsPath();
    ::setenv("CORVEXA_PROGRAM_DIR", dir.c_str(), 1);
    const std::string path = (dir / "CtrlFile.ini").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::filesystem::copy_file(fixture(c.fixture), path, std::filesystem::copy_options::overwrite_existing);
        Recorded r;
        ControlFile file;
        EXPECT_EQ(LoadControlFile(file, r.sink()), c.result);
        std::vector<ControlFileMessage> shown;
        size_t traced = 0;
        for (const auto& m : r.messages) {
            // An id or a text marks a message for the operator; an issue passed on for the trace
            // has neither.
            if (m.messageId != 0 || !m.text.empty())
                shown.push_back(m);
            else
                ++traced;
        }
        EXPECT_EQ(traced, c.traced);
        // The case without a shown message has to leave here, because the size check below demands
        // exactly one.
        if (c.shownId == 0) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        std::string expected = c.shown;
        // 6 is the length of {path}. A shown text without that marker would make replace throw
        // std::out_of_range.
        expected.replace(expected.find("{path}"), 6, path);
        EXPECT_EQ(shown[0].messageId, c.shownId);
        EXPECT_EQ(shown[0].text, expected);
    }
    ::unsetenv("CORVEXA_PROGRAM_DIR");
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- the shipped file

TEST(ShippedControlFile, LoadsFullyAndEveryPanelCommandFrames)
{
    Recorded r;
    ControlFile file;
    ASSERT_TRUE(file.load(std::string(CORVEXA_BIN_DIR) + "/CtrlFile.ini", r.sink()));
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(file.count(), kDeviceClassCount);

    ControlBindings bindings;
    BindControlProtocols(file, bindings);
    for (int c = 0; c < kDeviceClassCount; ++c) {
        SCOPED_TRACE(std::string(DeviceClassTable[static_cast<size_t>(c)].name));
        const ControlDevice* d = bindings.device(c);
        ASSERT_NE(d, nullptr);

        // A template can hold separate variants for normal and preset mode, and a missing variant
        // is refused, so both modes are tried.
        for (bool preset : {false, true}) {
            Rs485FrameContext ctx;
            ctx.masterId = 3;
            ctx.slaveId = 5;
            ctx.privilege = 60;
            ctx.presetMode = preset;
            EXPECT_TRUE(BuildRs485Frame(d->power, 1, ctx).has_value());
            for (int e = 0; e < kPanelEntryCount; ++e) {
                const PanelButton& b = panelButton(c, e);
                // Buttons that are disabled or send no command are not required to have a
                // template.
                if (!(b.flags & PanelEnabled) || !panelSendsCommand(e))
                    continue;
                SCOPED_TRACE(e);
                EXPECT_GT(d->commands[static_cast<size_t>(e)].count(), 0);
                EXPECT_EQ(d->commands[static_cast<size_t>(e)].owner, d);
                EXPECT_TRUE(BuildRs485Frame(d->commands[static_cast<size_t>(e)], 5, ctx).has_value());
            }
        }
    }

    // The build ships the same file as the source tree holds.
    std::ifstream a(std::string(CORVEXA_BIN_DIR) + "/CtrlFile.ini", std::ios::binary);
    std::ifstream b(std::string(CORVEXA_TEST_DATA) + "/../../viewer/CtrlFile.ini", std::ios::binary);
    // With both end iterators given, files of different length compare unequal instead of one
    // being read past its end.
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
}

TEST(ShippedControlFile, PelcoPresetKeysFollowTheActionPresetKey)
{
    ControlFile file;
    ASSERT_TRUE(file.load(std::string(CORVEXA_BIN_DIR) + "/CtrlFile.ini"));
    const ControlDevice* pelco = file.find("PTZ PELCO D");
    ASSERT_NE(pelco, nullptr);
    Rs485FrameContext ctx;
    ctx.masterId = 1;
    // CH 3: go to preset 3 (Pelco D command 0x07), store it (0x03) in PRESET mode;
    // the last byte is the Pelco D checksum of address to data 2.
    EXPECT_EQ(BuildRs485Frame(pelco->commands[2], 1, ctx), bytes({7, 0xFF, 1, 0, 7, 0, 3, 0x0B, 1, 0x32}));
    ctx.presetMode = true;
    EXPECT_EQ(BuildRs485Frame(pelco->commands[2], 1, ctx), bytes({7, 0xFF, 1, 0, 3, 0, 3, 0x07, 1, 0x32}));
    // LEFT pans at the speed of parameter 0.
    EXPECT_EQ(BuildRs485Frame(pelco->commands[54], 5, ctx), bytes({7, 0xFF, 1, 0, 4, 0x20, 0, 0x25, 5, 0x32}));
}

// ---------------------------------------------------------------- RS-485 frames

struct FrameCase {
    const char* name;
    // The first token is the byte count; the others are literal bytes or, with a percent sign,
    // placeholders.
    const char* templ;
    // For %B the frame carries the slave id only when the f467 flag is set and the multi flag is
    // not: with master 1 and slave 9 that gives 9, and the other two cases give 1.
    Rs485FrameContext ctx;
    uint8_t repeat;
    // An empty optional means that the builder has to refuse the template.
    std::optional<std::vector<uint8_t>> body;
};

class Rs485Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Rs485Frames, Body)
{
    const FrameCase& c = GetParam();
    // Declared before the command, which keeps only its address. Parameter 0 is the one value set,
    // so the Parameter case expects 0x42 for %0 and 0 for %9.
    ControlDevice owner;
    owner.parameters[0] = 0x42;
    ControlCommand command;
    command.owner = &owner;
    ParseCommandLine(command, c.templ);
    // In %A templates the selector picks the variant: 0 takes the second, 0x33, and 1 takes the
    // first, 0x11 0x22.
    EXPECT_EQ(BuildRs485Frame(command, c.repeat, c.ctx), c.body);
}

namespace {
// The values go into Rs485FrameContext by position, so this order must match its members; two
// flags swapped there would still compile.
Rs485FrameContext ctx(uint8_t master, uint8_t slave = 0, uint8_t privilege = 0, bool preset = false, bool f467 = false,
                      bool multi = false, uint32_t selector = 0)
{
    return Rs485FrameContext{master, slave, privilege, preset, f467, multi, selector};
}
std::string many(const char* token, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += token;
    return s;
}
// 0x3D is 61, the count that has to match the repeated bytes, and 0x3E below is 62. Both strings
// live at namespace scope because FrameCase stores only the pointer from c_str().
const std::string k61 = "X3D" + many("X11", 61);
const std::string k62 = "X3E" + many("X11", 62);
} // namespace

// SumAll adds 0xA0 + 0x3C + 0x10 = 0xEC, while SumAfterFirst leaves out 0xA0 and gets 0x4C. After
// %7 each variant carries its own length: action mode takes 2, 0xAA and the id, preset mode takes
// 1 and 0xBB, and a literal 0x07 does not start a variant. In %3 templates the markers %4 and %5
// are dropped, the byte after each is copied, and the body ends in 0, 0 instead of the repeat
// value and 0x32.
INSTANTIATE_TEST_SUITE_P(
    Templates, Rs485Frames,
    ::testing::
        Values(
            FrameCase{"DeviceId", "0x05 0xFF 0xC0 0x%D 0x57 0x7F", ctx(3), 1,
                      bytes({5, 0xFF, 0xC0, 3, 0x57, 0x7F, 1, 0x32})},
            FrameCase{"SumAll", "0x04 0xA0 0x%1 0x10 0x%2", ctx(0, 0, 60), 1,
                      bytes({4, 0xA0, 0x3C, 0x10, 0xEC, 1, 0x32})},
            FrameCase{"SumAfterFirst", "0x04 0xA0 0x%1 0x10 0x%6", ctx(0, 0, 60), 1,
                      bytes({4, 0xA0, 0x3C, 0x10, 0x4C, 1, 0x32})},
            FrameCase{"TurboRepeat", "0x01 0x4C", ctx(0), 5, bytes({1, 0x4C, 5, 0x32})},
            FrameCase{"Parameter", "0x02 0x%0 0x%9", ctx(0), 1, bytes({2, 0x42, 0, 1, 0x32})},
            FrameCase{"TargetIdSlaveOn467", "0x01 0x%B", ctx(1, 9, 0, false, true), 1, bytes({1, 9, 1, 0x32})},
            FrameCase{"TargetIdMultiChannel", "0x01 0x%B", ctx(1, 9, 0, false, true, true), 1, bytes({1, 1, 1, 0x32})},
            FrameCase{"TargetIdOtherModel", "0x01 0x%B", ctx(1, 9), 1, bytes({1, 1, 1, 0x32})},
            FrameCase{"ActionVariant", "0x07 0x%7 0x02 0xAA 0x%D 0x%7 0x01 0xBB", ctx(4), 1,
                      bytes({2, 0xAA, 4, 1, 0x32})},
            FrameCase{"PresetVariant", "0x07 0x%7 0x02 0xAA 0x%D 0x%7 0x01 0xBB", ctx(4, 0, 0, true), 1,
                      bytes({1, 0xBB, 1, 0x32})},
            FrameCase{"PresetVariantSkipsLiteral7", "0x08 0x%7 0x02 0x07 0x01 0x%7 0x02 0xCC 0x%6", ctx(0, 0, 0, true),
                      1, bytes({2, 0xCC, 0, 1, 0x32})},
            FrameCase{"TwoVariantTakesSecond", "0x07 0x%A 0x02 0x11 0x22 0x0A 0x01 0x33", ctx(0), 1,
                      bytes({1, 0x33, 1, 0x32})},
            FrameCase{"TwoVariantSelectorTakesFirst", "0x07 0x%A 0x02 0x11 0x22 0x0A 0x01 0x33",
                      ctx(0, 0, 0, false, false, false, 1), 1, bytes({2, 0x11, 0x22, 1, 0x32})},
            FrameCase{"VariableLengthEscapes", "0x07 0x%3 0x03 0xAA 0x%4 0x05 0x%5 0xBB", ctx(0), 1,
                      bytes({3, 0xAA, 5, 0xBB, 0, 0})},
            FrameCase{"VariableLengthEndsAtZero", "0x06 0x%3 0x02 0x%D 0x%6 0x00 0x99", ctx(7), 1,
                      bytes({2, 7, 0, 0, 0})},
            FrameCase{
                "Longest",
                k61.c_str(), ctx(0), 1,
                [] {
                    // 61 is the count byte, and resizing to 62 appends 61 bytes of 0x11. With the
                    // repeat value and 0x32 this makes 1 + 61 + 2 = 64, the whole frame, so k62
                    // would need 65 and is refused.
                    auto v = bytes({61});
                    v.resize(62, 0x11);
                    v.push_back(1);
                    v.push_back(0x32);
                    return v;
                }()},
            // Outside the format: refused rather than overrunning the 64-byte frame.
            FrameCase{"Empty", "0x00", ctx(0), 1, std::nullopt},
            FrameCase{"TooLong", k62.c_str(), ctx(0), 1, std::nullopt},
            FrameCase{"VariantLengthPastTemplate", "0x03 0x%7 0x05 0xAA", ctx(0), 1, std::nullopt},
            FrameCase{"PresetVariantMissing", "0x03 0x%7 0x01 0xAA", ctx(0, 0, 0, true), 1, std::nullopt},
            FrameCase{"VariableLengthUnterminated", "0x04 0x%3 0x05 0xAA 0xBB", ctx(0), 1, std::nullopt},
            FrameCase{"EscapeAtEnd", "0x03 0x%3 0x01 0x%5", ctx(0), 1, std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });
