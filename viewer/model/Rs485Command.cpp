/*
 * Builds the byte bodies sent to RS-485 devices and the request parameters that go with them. A
 * body is a length byte, that many command bytes, then normally a repeat count and an interval.
 * BuildRs485Frame chooses the framing from the template's first byte and lets a FrameWriter copy
 * the template, filling placeholders on the way. Checksum placeholders use sums of the bytes
 * written so far, so bytes must be written in frame order. The aim, select and control-centre
 * bodies have the same layout but need no template.
 */
#include "viewer/model/Rs485Command.h"

#include <array>

#include "core/CgiCommand.h"

namespace viewer {

namespace {

enum PlaceholderCode : uint8_t {
    CodePrivilege = 0x01,
    CodeSumAll = 0x02,
    CodeVariableLength = 0x03,
    CodeEscapeContinue = 0x04,
    CodeEscapeEnd = 0x05,
    CodeSumAfterFirst = 0x06,
    CodeActionPreset = 0x07,
    CodeTwoVariant = 0x0A,
    CodeTargetId = 0x0B,
    CodeDeviceId = 0x0D,
};

// Builds one frame only: the sums keep growing over its life, so a second frame needs a new
// writer. It holds references, so command and context must outlive it.
class FrameWriter {
public:
    FrameWriter(const ControlCommand& command, const Rs485FrameContext& context) : command_(command), context_(context)
    {}

    // Writes command byte number index (1-based frame position) with value.
    bool put(int position, uint8_t value, bool countsAfterFirst = true)
    {
        if (position < 1 || position > kRs485MaxCommandBytes)
            return false;
        frame_[static_cast<size_t>(position)] = value;
        sumAll_ = static_cast<uint16_t>(sumAll_ + value);
        // Position 1 stays out of this sum. After 0x10, 0x20, 0x30 the full sum is 0x60 and this
        // one 0x50. The length byte is stored directly and enters neither.
        if (position > 1 && countsAfterFirst)
            sumAfterFirst_ = static_cast<uint16_t>(sumAfterFirst_ + value);
        return true;
    }

    // The value of template byte t: literal, or its placeholder filled.
    // zeroForParameters: the %3 framing gives 0 for parameter codes.
    uint8_t fill(int t, bool zeroForParameters = false) const
    {
        const uint8_t code = command_.bytes[static_cast<size_t>(t)];
        if (!command_.isPlaceholder(t))
            return code;
        switch (code) {
        case CodeDeviceId: return context_.masterId;
        case CodePrivilege: return context_.privilege;
        case CodeSumAll: return static_cast<uint8_t>(sumAll_);
        case CodeSumAfterFirst: return static_cast<uint8_t>(sumAfterFirst_);
        case CodeTargetId:
            if (context_.model467Family && !context_.multiChannel)
                return context_.slaveId;
            return context_.masterId;
        default:
            // Any other code is an index into the owner's parameters; a missing owner or an index
            // past the end gives 0.
            if (zeroForParameters || !command_.owner || code >= command_.owner->parameters.size())
                return 0;
            return command_.owner->parameters[code];
        }
    }

    // n command bytes taken from template position from on, then repeat and interval.
    std::optional<std::vector<uint8_t>> plain(int from, int n, uint8_t repeat)
    {
        // Checked before anything is written, so a length byte that points past the template gives
        // no frame instead of a read beyond its end.
        if (n > kRs485MaxCommandBytes || from + n > command_.count())
            return std::nullopt;
        frame_[0] = static_cast<uint8_t>(n);
        for (int i = 0; i < n; ++i)
            put(1 + i, fill(from + i));
        frame_[static_cast<size_t>(n + 1)] = repeat;
        frame_[static_cast<size_t>(n + 2)] = kRs485RepeatInterval;
        return body(n);
    }

    // Copies the template from byte 2 on, with byte 1 as the frame's length. The repeat count is
    // not passed in: the two bytes after the n command bytes come from the template, or stay 0 if
    // it ends sooner.
    std::optional<std::vector<uint8_t>> variableLength()
    {
        const int count = command_.count();
        if (count < 2)
            return std::nullopt;
        const int n = command_.bytes[1];
        if (n > kRs485MaxCommandBytes)
            return std::nullopt;
        frame_[0] = static_cast<uint8_t>(n);
        int f = 1;
        for (int t = 2;; ++t) {
            if (t >= count)
                return std::nullopt; // neither %5 nor a closing 0 within the template
            const uint8_t raw = command_.bytes[static_cast<size_t>(t)];
            // A 0 closes the template only past index n; up to there it is data. With n = 3, zeros
            // at indexes 2 and 3 are copied and one at index 4 ends the loop.
            if (t > n && raw == 0)
                break;
            if (command_.isPlaceholder(t) && (raw == CodeEscapeContinue || raw == CodeEscapeEnd)) {
                if (t + 1 >= count)
                    return std::nullopt;
                // The byte after an escape is copied as it stands, even if it looks like a
                // placeholder, and counts in the full sum but not in the sum after the first byte.
                ++t;
                if (!put(f++, command_.bytes[static_cast<size_t>(t)], false))
                    return std::nullopt;
                if (raw == CodeEscapeEnd)
                    break;
                continue;
            }
            if (!put(f++, fill(t, true)))
                return std::nullopt;
        }
        return body(n);
    }

private:
    // Length byte, n command bytes and the two bytes behind them, hence n + 3.
    std::vector<uint8_t> body(int n) const { return std::vector<uint8_t>(frame_.begin(), frame_.begin() + n + 3); }

    const ControlCommand& command_;
    const Rs485FrameContext& context_;
    std::array<uint8_t, kRs485FrameSize> frame_{};
    uint16_t sumAll_ = 0;
    uint16_t sumAfterFirst_ = 0;
};

} // namespace

std::optional<std::vector<uint8_t>> BuildRs485Frame(const ControlCommand& command, uint8_t repeat,
                                                    const Rs485FrameContext& context)
{
    const int count = command.count();
    if (count == 0)
        return std::nullopt;
    FrameWriter writer(command, context);
    const auto& b = command.bytes;

    if (!command.isPlaceholder(0))
        return writer.plain(0, count, repeat);

    switch (b[0]) {
    case CodeTwoVariant: {
        // The template holds two variants, each a marker, a length and its bytes. In 0A 02 11 22
        // 0A 01 33, a nonzero selector sends 11 22 and a zero selector sends 33.
        if (context.framingSelector != 0) {
            if (count < 2)
                return std::nullopt;
            return writer.plain(2, b[1], repeat);
        }
        for (int t = 1; t + 1 < count; ++t) {
            if (b[static_cast<size_t>(t)] == CodeTwoVariant)
                return writer.plain(t + 2, b[static_cast<size_t>(t + 1)], repeat);
        }
        return std::nullopt;
    }
    case CodeActionPreset: {
        if (count < 2)
            return std::nullopt;
        if (!context.presetMode)
            return writer.plain(2, b[1], repeat);
        // The search starts at 2 to pass over the first length byte, which may itself be 7; the
        // placeholder test does the same for a literal 7 among the action bytes.
        for (int t = 2; t + 1 < count; ++t) {
            if (b[static_cast<size_t>(t)] == CodeActionPreset && command.isPlaceholder(t))
                return writer.plain(t + 2, b[static_cast<size_t>(t + 1)], repeat);
        }
        return std::nullopt;
    }
    case CodeVariableLength: return writer.variableLength();
    // Other leading placeholders, such as a device id, are ordinary command bytes and are filled
    // in place.
    default: return writer.plain(0, count, repeat);
    }
}

Rs485Params Rs485RequestParams(const Rs485Target& target, Rs485RequestKind kind, uint16_t flags,
                               const std::string& cookie)
{
    Rs485Params params;
    params.emplace_back("Control", "467E");
    // Aim requests ignore the no-PELCO flag; for them only the device class decides.
    const bool pelcoAllowed = kind == Rs485RequestKind::Aim || (flags & kRs485NoPelcoFlag) == 0;
    auto pelco = [&] {
        if (pelcoAllowed) {
            params.emplace_back("PELOCO", "1");
            params.emplace_back("PROTOCOL", "PELCO");
        }
    };
    if (target.model467Family && target.multiChannel) {
        if (target.ordinal == 0) {
            params.emplace_back("MASTER", "1");
        } else {
            // Ordinal 0 is the master here, so channels are shifted by one: ordinal 3 sends CH 2.
            // The branches below send the ordinal unshifted.
            params.emplace_back("CH", std::to_string(target.ordinal - 1));
            params.emplace_back("MASTER", "0");
            if (target.currentClass == 18)
                pelco();
        }
    } else if (!target.currentIsMaster) {
        params.emplace_back("CH", std::to_string(target.ordinal));
        params.emplace_back("MASTER", "0");
        if (target.slaveClassAtOrdinal == 18)
            pelco();
    } else {
        if (target.channelledMaster) {
            params.emplace_back("CH", std::to_string(target.ordinal));
            // Class 25 gets the PELCO parameters for a channelled master only when the request is
            // not an aim.
            const bool pelcoClass = kind == Rs485RequestKind::Aim
                ? target.masterClass == 18
                : (target.masterClass == 18 || target.masterClass == 25);
            if (pelcoClass)
                pelco();
        }
        params.emplace_back("MASTER", "1");
    }
    core::AddCookieParam(params, cookie);
    return params;
}

std::vector<uint8_t> BuildPtzAimPacket(uint8_t deviceClass, uint8_t id, uint8_t privilege, uint8_t cell)
{
    switch (deviceClass) {
    case 8: return {5, 0xD0, id, 0x52, cell, 0x00, 1, kRs485RepeatInterval};
    case 11:
    case 18:
    case 25: {
        // Low byte of the sum of the command bytes before it; the 0x00 adds nothing. Id 1,
        // privilege 0 and cell 0x24 sum to 0x147, so 0x47 is sent.
        const auto checksum = static_cast<uint8_t>(0xD0 + id + privilege + 0x52 + cell);
        return {7, 0xD0, id, privilege, 0x52, cell, 0x00, checksum, 1, kRs485RepeatInterval};
    }
    // Other classes get a zero-length body of three zeros, not an empty vector.
    default: return {0, 0, 0};
    }
}

std::vector<uint8_t> PtzSelectBody(int n)
{
    if (n < 1 || n > 16)
        return {};
    // The number is split over two bytes, changing form after 9: 9 gives 05 0E and 10 gives 06 05.
    // Numbers outside 1 to 16 have returned an empty body above.
    const auto a = static_cast<uint8_t>(n <= 9 ? 0x05 : 0x06);
    const auto b = static_cast<uint8_t>(n <= 9 ? 0x05 + n : n - 5);
    return {2, a, b, 1, kRs485RepeatInterval};
}

std::vector<uint8_t> PtzControlCentreBody() { return {1, 0x10, 1, kRs485RepeatInterval}; }

} // namespace viewer
