/*
 * Turns the text of the control file into device records that hold byte templates for their
 * commands. LoadControlFile builds the path and merges the operator's messages, load reads the
 * bytes, and parse walks the lines, using ReadControlLine to reduce each one and ParseCommandLine
 * to decode its tokens. The parser remembers the current section and record, so order matters: the
 * device number comes before the names, and a name before its data. Bad lines are reported and
 * reading goes on; an unreadable file or a missing END line makes the load fail.
 */
#include "viewer/model/ControlFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/StringTable.h"
#include "platform/Paths.h"

namespace viewer {

// The position is the section's code: it must agree with ControlSection, and a command's slot is
// its index minus 2, so [PLAY] at 55 fills slot 53. Inserting or moving an entry shifts the slots
// after it. Entries are upper case because lines are upper-cased before the comparison.
const std::array<std::string_view, kControlSectionCount> ControlSectionTable = {
    "[DEVICE NUMBER]",
    "[DEVICE NAME]",
    "[CH1]",
    "[CH2]",
    "[CH3]",
    "[CH4]",
    "[CH5]",
    "[CH6]",
    "[CH7]",
    "[CH8]",
    "[CH9]",
    "[CH10]",
    "[CH11]",
    "[CH12]",
    "[CH13]",
    "[CH14]",
    "[CH15]",
    "[CH16]",
    "[UP_PIP]",
    "[UP_QUAD]",
    "[4CUT]",
    "[9CUT]",
    "[16CUT]",
    "[PIP]",
    "[POP]",
    "[71013]",
    "[AUTO]",
    "[ESC]",
    "[VCR]",
    "[LIVE]",
    "[QUAD]",
    "[FREEZE]",
    "[ZOOM_IN]",
    "[ZOOM_OUT]",
    "[FOCUS_IN]",
    "[FOCUS_OUT]",
    "[PLUSE]",
    "[MINUS]",
    "[REMOTE_RECORD]",
    "[REBOOT]",
    "[ESCAPE]",
    "[SEC_ENTER]",
    "[STOP_RECORD]",
    "[RECORDING]",
    "[ZOOM]",
    "[SELECT]",
    "[LOCK]",
    "[SEARCH]",
    "[ENTER]",
    "[STOP]",
    "[RECORD]",
    "[REW]",
    "[FAST]",
    "[PAUSE]",
    "[SLOW]",
    "[PLAY]",
    "[JOYSTICK_LEFT]",
    "[JOYSTICK_UP]",
    "[JOYSTICK_MENU]",
    "[JOYSTICK_DOWN]",
    "[JOYSTICK_RIGHT]",
    "[TURBO]",
    "[PTZ]",
    "[ALARM]",
    "[ZOOM_IN_MAX]",
    "[ZOOM_OUT_MAX]",
    "[DIGITAL_ZOOM]",
    "[SET]",
    "[SEQUENCE]",
    "[PARAMETER]",
    "[POWER]",
    "[EOF]",
    "[DISPLAY]",
};

namespace {

constexpr int kNoSection = -1;      // before the first section line
constexpr int kUnknownSection = -2; // after a section line that names no section

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// The whole reduced line must match; a trailing blank or a remark after the bracket already makes
// the section unknown.
int sectionIndex(std::string_view line)
{
    for (int i = 0; i < kControlSectionCount; ++i) {
        if (ControlSectionTable[static_cast<size_t>(i)] == line)
            return i;
    }
    return kUnknownSection;
}

// Decimal number as the format reads it: leading blanks, an optional sign, then the
// leading digits (none gives 0). Saturates instead of overflowing.
long long leadingNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits past this limit are read but dropped, so the result stays below
        // 10,000,000,000,000 and the range checks of the callers still see a number that is too
        // large.
        if (value < 1'000'000'000'000LL)
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

} // namespace

size_t ReadControlLine(std::string_view text, std::string& line)
{
    line.clear();
    // CR and tab fall outside the kept range, so CR LF and LF files give the same lines. The
    // buffer can reach 130 characters, one more than kMaxControlLine, which is how parse
    // recognises a line that is too long.
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            return i + 1;
        // Only the length past the bound matters to the caller, so an endless line
        // does not grow the buffer without limit.
        if (c >= 0x20 && c <= 0x7E && line.size() <= static_cast<size_t>(kMaxControlLine))
            line.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    return i;
}

uint8_t ParseHexByte(char high, char low) { return static_cast<uint8_t>(hexDigit(high) << 4 | hexDigit(low)); }

// The first token is the byte count, the rest are the bytes. "X03 X90 X%1 XFF" gives count 3, the
// bytes 90 01 FF and mask 2, because byte 1 is a placeholder with code 1. Tokens beyond the count
// are ignored.
std::optional<ControlFileIssue> ParseCommandLine(ControlCommand& command, std::string_view line)
{
    // Tokens are an X followed by two characters; everything else is separator.
    size_t pos = 0;
    auto nextToken = [&](char& a, char& b) {
        while (pos < line.size()) {
            const char c = line[pos++];
            if ((c == 'X' || c == 'x') && pos + 2 <= line.size()) {
                a = line[pos];
                b = line[pos + 1];
                pos += 2;
                return true;
            }
        }
        return false;
    };

    char a = 0;
    char b = 0;
    if (!nextToken(a, b))
        return ControlFileIssue::MissingCount;
    const int count = ParseHexByte(a, b);

    // Zero-filled at the announced length, so a short line still yields a full-size template:
    // count 5 with two byte tokens leaves three zero bytes at the end.
    std::vector<uint8_t> bytes(static_cast<size_t>(count), 0);
    uint32_t mask = 0;
    int read = 0;
    while (read < count && nextToken(a, b)) {
        if (a == '%') {
            // The mask has 32 bits and a shift by 32 or more is undefined, so the check must come
            // before the shift. Plain bytes may stand at later positions.
            if (read >= kPlaceholderPositions)
                return ControlFileIssue::PlaceholderOutOfRange;
            mask |= 1u << read;
            bytes[static_cast<size_t>(read)] = static_cast<uint8_t>(hexDigit(b));
        } else {
            bytes[static_cast<size_t>(read)] = ParseHexByte(a, b);
        }
        ++read;
    }
    // The command is written only here, after the early returns, which is what keeps the old
    // template when a line is rejected.
    command.bytes = std::move(bytes);
    command.placeholderMask = mask;
    if (read < count)
        return ControlFileIssue::ShortCommand;
    return std::nullopt;
}

void ControlFile::clear()
{
    devices_.clear();
    devices_.shrink_to_fit();
}

// parse stores names upper-cased, so the argument must be upper case too: a device written as
// "Dome" is found as "DOME" only.
const ControlDevice* ControlFile::find(std::string_view name) const
{
    for (const auto& device : devices_) {
        if (device->name == name)
            return device.get();
    }
    return nullptr;
}

bool ControlFile::parse(std::string_view text, const ControlFileSink& sink)
{
    clear();

    int lineNumber = 0;
    // Captures lineNumber by reference, so each report carries the line being read at that moment.
    auto report = [&](ControlFileIssue issue, int messageId) {
        if (sink)
            sink(ControlFileMessage{issue, lineNumber, messageId});
    };

    int section = kNoSection;
    bool numberSeen = false;
    size_t nextRecord = 0;
    ControlDevice* current = nullptr;
    std::string line;
    size_t pos = 0;

    while (pos < text.size()) {
        pos += ReadControlLine(text.substr(pos), line);
        // Counted before any line is skipped, so blank and remark lines are included and the
        // number matches the file.
        ++lineNumber;

        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() > static_cast<size_t>(kMaxControlLine)) {
            report(ControlFileIssue::LineTooLong, 0);
            continue;
        }
        if (line.front() == '[') {
            // The current record is kept across section lines; only a [DEVICE NAME] data line
            // changes it.
            section = sectionIndex(line);
            continue;
        }

        if (section == kNoSection || section == kUnknownSection) {
            report(ControlFileIssue::UnknownSection, core::IDS_COMMAND_NOT_SUPPORTED);
            continue;
        }
        // Other lines here are ignored without a report, and a new section line can still leave
        // [EOF]. Text after END is not read.
        if (section == SectionEof) {
            if (line == "END")
                return true;
            continue;
        }
        if (section == SectionDeviceNumber) {
            const long long n = leadingNumber(line);
            if (numberSeen || n < 1 || n > kMaxControlDevices) {
                report(ControlFileIssue::BadDeviceNumber, 0);
                continue;
            }
            // Set only by a valid number, so a good line may still follow a rejected one. All
            // records are created now and the names fill them in order; with 3 declared and 2
            // named, count() is 3 and the last record has an empty name.
            numberSeen = true;
            devices_.reserve(static_cast<size_t>(n));
            for (long long i = 0; i < n; ++i)
                devices_.push_back(std::make_unique<ControlDevice>());
            continue;
        }
        if (section == SectionDeviceName) {
            // A rejected name also ends the previous record, so the rejected device's
            // commands cannot overwrite another device's.
            current = nullptr;
            if (line.size() > static_cast<size_t>(kMaxDeviceName)) {
                report(ControlFileIssue::NameTooLong, 0);
                continue;
            }
            if (nextRecord >= devices_.size()) {
                report(ControlFileIssue::TooManyDevices, 0);
                continue;
            }
            // nextRecord advances only for an accepted name, so a name that was too long uses up
            // no record.
            current = devices_[nextRecord++].get();
            current->name = line;
            continue;
        }

        // Everything below fills the current record.
        if (!current) {
            report(ControlFileIssue::NoDevice, 0);
            continue;
        }
        if (section == SectionParameter) {
            // "%3 = X1F" sets parameters[3] to 0x1F. The digit test keeps the index within 0-9,
            // and the search for X starts after that digit.
            const size_t percent = line.find('%');
            if (percent == std::string::npos || percent + 1 >= line.size() || line[percent + 1] < '0'
                || line[percent + 1] > '9') {
                report(ControlFileIssue::BadParameter, 0);
                continue;
            }
            const size_t x = line.find('X', percent + 2);
            if (x == std::string::npos || x + 2 >= line.size()) {
                report(ControlFileIssue::BadParameter, 0);
                continue;
            }
            current->parameters[static_cast<size_t>(line[percent + 1] - '0')] = ParseHexByte(line[x + 1], line[x + 2]);
            continue;
        }
        if (section == SectionDisplay) {
            current->displayValue = static_cast<int32_t>(leadingNumber(line));
            continue;
        }

        // Only [POWER] and the command sections 2-68 get this far, so the slot stays within 0-66.
        // A new section that is no command needs its own branch above. A second line in the same
        // section replaces the earlier template.
        ControlCommand& command = section == SectionPower
            ? current->power
            : current->commands[static_cast<size_t>(section - SectionFirstCommand)];
        command.owner = current;
        if (const auto issue = ParseCommandLine(command, line)) {
            const bool operatorMessage =
                *issue == ControlFileIssue::ShortCommand || *issue == ControlFileIssue::MissingCount;
            report(*issue, operatorMessage ? static_cast<int>(core::IDS_INPUT_SERVER_COMMAND) : 0);
        }
    }

    // Reached only when the data ran out before END; the line number is then that of the last line
    // read, or 0 for an empty text.
    report(ControlFileIssue::MissingEnd, core::IDS_CTRLFILE_OPEN_FAILED);
    return false;
}

bool ControlFile::load(const std::string& path, const ControlFileSink& sink)
{
    clear();
    std::error_code error;
    std::ifstream in;
    // A directory may open as a stream on some platforms, so only regular files are tried; the
    // error_code form reports a missing path without throwing.
    if (std::filesystem::is_regular_file(path, error))
        in.open(path, std::ios::binary);
    std::string data;
    if (in.is_open())
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        if (sink)
            sink(ControlFileMessage{ControlFileIssue::OpenFailed, 0, core::IDS_CTRLFILE_OPEN_FAILED});
        return false;
    }
    return parse(data, sink);
}

int LoadControlFile(ControlFile& file, const ControlFileSink& sink)
{
    // The name is appended directly, so the folder must end with a separator.
    const std::string path = platform::programFolder() + "CtrlFile.ini";
    std::optional<ControlFileMessage> first; // the first line the operator must hear of
    std::optional<ControlFileMessage> failure;
    // Sorts the messages as they arrive: one that fails the load is held back, the others are
    // passed on with id 0, and the first that had an id is remembered for the summary.
    const bool loaded = file.load(path, [&](const ControlFileMessage& m) {
        if (m.issue == ControlFileIssue::OpenFailed || m.issue == ControlFileIssue::MissingEnd) {
            failure = m;
            return;
        }
        if (m.messageId != 0 && !first)
            first = m;
        if (sink)
            sink(ControlFileMessage{m.issue, m.line, 0});
    });
    if (!sink)
        return loaded ? 1 : 0;
    if (failure && failure->issue == ControlFileIssue::OpenFailed) {
        sink(*failure);
        return 0;
    }
    // Issues without an operator message, such as a bad parameter, do not lead to a summary.
    if (!first && !failure)
        return 1;
    std::string text;
    if (failure) {
        text = std::string(core::LoadResourceString(static_cast<uint32_t>(failure->messageId))) + "\n";
        if (!first) // no bad line before: the data simply ended
            first = *failure;
    }
    text += path + ", line " + std::to_string(first->line);
    if (first->issue != ControlFileIssue::MissingEnd)
        text += ": " + std::string(core::LoadResourceString(static_cast<uint32_t>(first->messageId)));
    else
        text += ": no \"END\" line in [EOF]";
    // A failure takes precedence for the issue, line and id fields, even when the text names an
    // earlier bad line.
    const ControlFileMessage& shown = failure ? *failure : *first;
    sink(ControlFileMessage{shown.issue, shown.line, shown.messageId, text});
    return loaded ? 1 : 0;
}

} // namespace viewer
