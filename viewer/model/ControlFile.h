#pragma once
// The camera control file "CtrlFile.ini": for every kind of device the operator can
// steer (the recorder itself, or a camera, pan-tilt-zoom head or recorder on its RS-485
// line) the byte templates of its commands. Read once at start-up into ControlDevice
// records; the device classes of the control panel are then bound to them by name
// (BindControlProtocols, PanelTable.h). The file's format is described at the top of
// the shipped viewer/CtrlFile.ini.
//
// No widget code here: messages the operator must see go out through a callback.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/StringTable.h"

namespace viewer {

struct ControlDevice;

// Number of command slots of a record: one per control-panel entry.
constexpr int kControlCommandSlots = 68;
// Section names of the file, index 0-72; a command section's index minus 2 is its slot.
constexpr int kControlSectionCount = 73;
extern const std::array<std::string_view, kControlSectionCount> ControlSectionTable;

// Section indexes of ControlSectionTable that are not command slots.
enum ControlSection : int {
    SectionDeviceNumber = 0,
    SectionDeviceName = 1,
    SectionFirstCommand = 2, // [CH1], slot 0
    SectionLastCommand = 68, // [SEQUENCE], slot 66
    SectionParameter = 69,
    SectionPower = 70,
    SectionEof = 71,
    SectionDisplay = 72,
};

// Bounds of the format. A reduced line holds at most 129 characters, a device name 79
// (it lives in an 80-byte text on the device side of the protocol tools), and the
// placeholder mask has one bit for each of the first 32 template bytes.
constexpr int kMaxControlLine = 129;
constexpr int kMaxDeviceName = 79;
constexpr int kPlaceholderPositions = 32;
// Upper bound of [DEVICE NUMBER]: far more than the 26 device classes need, small
// enough that a corrupt number cannot ask for an absurd allocation.
constexpr int kMaxControlDevices = 256;

// One command template.
struct ControlCommand {
    const ControlDevice* owner = nullptr; // whose parameter bytes fill %0-%9
    uint32_t placeholderMask = 0;         // bit i: byte i is a placeholder code
    std::vector<uint8_t> bytes;           // 0-255 template bytes

    int count() const { return static_cast<int>(bytes.size()); }
    bool isPlaceholder(int i) const { return i >= 0 && i < kPlaceholderPositions && (placeholderMask >> i) & 1u; }
};

// One device of the file.
struct ControlDevice {
    std::array<uint8_t, 16> parameters{};                      // %0-%9 from [PARAMETER]; 10-15 stay 0
    ControlCommand power;                                      // [POWER]
    std::string name;                                          // [DEVICE NAME], upper case, at most 79 characters
    std::array<ControlCommand, kControlCommandSlots> commands; // slot 67 is never filled
    int32_t displayValue = 0;                                  // [DISPLAY]

    ControlDevice() = default;
    ControlDevice(const ControlDevice&) = delete;
    ControlDevice& operator=(const ControlDevice&) = delete;
};

// Why a line of the file was not used as written.
enum class ControlFileIssue {
    UnknownSection,        // data line in an unrecognised section or before any section (message 4084)
    ShortCommand,          // fewer byte tokens than the count announces (message 4051; bytes kept)
    MissingCount,          // a command line without any X token (message 4051; line skipped)
    LineTooLong,           // reduced line over 129 characters (skipped)
    NameTooLong,           // device name over 79 characters (skipped; see ControlFile::parse)
    BadDeviceNumber,       // [DEVICE NUMBER] not in 1-256, or given a second time (skipped)
    TooManyDevices,        // more device names than [DEVICE NUMBER] declared, or none declared (skipped)
    NoDevice,              // device data before the first valid [DEVICE NAME] (skipped)
    BadParameter,          // [PARAMETER] line without "%digit" or two characters after "X" (skipped)
    PlaceholderOutOfRange, // placeholder at template byte 32 or later (line skipped, command unchanged)
    MissingEnd,            // the data ended before the "END" line of [EOF] (message 4094; load fails)
    OpenFailed,            // the file cannot be opened or read (message 4094; nothing loaded)
};

struct ControlFileMessage {
    ControlFileIssue issue;
    int line;              // 1-based line number in the file
    int messageId;         // string-table id to show the operator, 0 for none
    std::string text = {}; // when not empty: the text to show in place of messageId's
    friend bool operator==(const ControlFileMessage&, const ControlFileMessage&) = default;
};

// Receives every issue in file order. The caller shows messageId (when not 0) and
// may write the rest to the trace log.
using ControlFileSink = std::function<void(const ControlFileMessage&)>;

// The records read from the file. Owns them; the records do not move once read, so
// the owner pointers of their commands and the class bindings stay valid until
// clear() or destruction.
class ControlFile {
public:
    ControlFile() = default;
    ControlFile(const ControlFile&) = delete;
    ControlFile& operator=(const ControlFile&) = delete;
    ControlFile(ControlFile&&) noexcept = default;
    ControlFile& operator=(ControlFile&&) noexcept = default;

    // Parses the whole text of a control file, replacing what was held. true when the
    // [EOF] section's "END" line was reached (reading stops there); otherwise reports
    // MissingEnd. The records read so far stay either way.
    bool parse(std::string_view text, const ControlFileSink& sink = {});
    // Reads and parses a file. false when it cannot be read (OpenFailed; nothing held
    // then) or holds no "END" line (MissingEnd).
    bool load(const std::string& path, const ControlFileSink& sink = {});

    // Frees every record; harmless when nothing is held.
    void clear();

    int count() const { return static_cast<int>(devices_.size()); }
    const ControlDevice& device(int i) const { return *devices_.at(static_cast<size_t>(i)); }
    // The first record whose name equals name exactly (case-sensitive), or none.
    const ControlDevice* find(std::string_view name) const;

private:
    std::vector<std::unique_ptr<ControlDevice>> devices_;
};

// Reduces one line: keeps 0x20-0x7E, upper-cased. Returns the characters consumed up
// to and including the LF (or to the end of the data when the last line has no LF).
size_t ReadControlLine(std::string_view text, std::string& line);
// Two hexadecimal digits, high first; any other character counts as 0.
uint8_t ParseHexByte(char high, char low);
// Fills command from one reduced command line (the owner pointer is the caller's).
// Returns the issue to report, if any: ShortCommand, MissingCount or PlaceholderOutOfRange.
// On MissingCount and PlaceholderOutOfRange the command is left unchanged.
std::optional<ControlFileIssue> ParseCommandLine(ControlCommand& command, std::string_view line);

// Loads "CtrlFile.ini" from the program folder into file. 1 when the "END" line was
// reached; 0 when the file cannot be read or has no "END" line. The start-up ends on 0.
// The operator is told once, however many lines are bad: every issue reaches the sink
// with message id 0 (for the trace), then one message whose text names the file and
// its first line the operator would have been told of (with "Open device control file
// is failed" in front when the load failed). A file that cannot be opened at all gives
// message 4094 alone.
int LoadControlFile(ControlFile& file, const ControlFileSink& sink);

} // namespace viewer
