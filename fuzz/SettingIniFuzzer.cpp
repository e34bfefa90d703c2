// Arbitrary bytes as "Setting.ini", through the two passes the program runs on it:
// the start's loadKeys of the program's keys and the end's writeKeys of them. The
// input is the file, then (after a zero byte, when there is one) the values to write,
// one per key, separated by zero bytes.
// Checks that:
// - loadKeys answers every key as a whole load() of the file does;
// - writeKeys leaves the file byte for byte as load(), setString for each key and
//   save() leave a copy of it;
// - every number read with its key's range lies in that range, a plain value written
//   reads back as written (a value with a line break as its first line) and a key
//   not written keeps its value.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzScratch.h"
#include "core/SettingINI.h"
#include "platform/IniFile.h"

using fuzzing::check;

namespace {

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A value that reads back exactly as written: no blanks at its ends, no line end, no
// quotes around it.
bool plain(std::string_view v)
{
    for (char c : v)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    if (!v.empty() && (blank(v.front()) || blank(v.back())))
        return false;
    return v.size() < 2 || !((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view file = input.substr(0, split);
    std::vector<std::string_view> newValues;
    if (split != std::string_view::npos) {
        std::string_view rest = input.substr(split + 1);
        for (;;) {
            const size_t end = rest.find('\0');
            newValues.push_back(rest.substr(0, end));
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
        }
    }

    const char* section = core::CSettingINI::m_szSection;
    std::vector<std::string_view> keys;
    for (const char* name : core::CSettingINI::m_KeyNames)
        if (*name)
            keys.emplace_back(name);

    const std::string path = fuzzing::scratchFolder() + "Setting.ini";
    const std::string copy = fuzzing::scratchFolder() + "Copy.ini";
    fuzzing::writeWhole(path, data, file.size());
    fuzzing::writeWhole(copy, data, file.size());

    // The start: the program's keys in one pass, answered as a whole load answers.
    platform::IniFile start(path);
    check(start.loadKeys(section, keys));
    platform::IniFile whole(path);
    check(whole.load());
    for (std::string_view key : keys)
        check(start.value(section, key) == whole.value(section, key));
    struct Range {
        core::CSettingINI::Key key;
        int64_t low, high;
    };
    static const Range ranges[] = {{core::CSettingINI::kContrast, INT32_MIN, INT32_MAX},
                                   {core::CSettingINI::kServerPort, 0, UINT16_MAX},
                                   {core::CSettingINI::kSelectedChannel, 0, UINT8_MAX},
                                   {core::CSettingINI::kTriggerWavPathLoword, 0, UINT32_MAX}};
    for (const Range& r : ranges) {
        const int64_t v =
            start.getIntInRange(section, core::CSettingINI::m_KeyNames[static_cast<size_t>(r.key)], 7, r.low, r.high);
        check(v == 7 || (v >= r.low && v <= r.high));
    }

    // The end: the first keys take the values of the input, in the program's order.
    std::vector<std::pair<std::string, std::string>> values;
    for (size_t i = 0; i < newValues.size() && i < keys.size(); ++i)
        values.emplace_back(keys[i], newValues[i]);
    platform::IniFile end(path);
    check(end.writeKeys(section, values));
    platform::IniFile byKey(copy);
    check(byKey.load());
    for (const auto& [key, value] : values)
        byKey.setString(section, key, value);
    check(byKey.save());
    const std::string written = readWhole(path);
    check(written == readWhole(copy));

    // Read again as the next start reads it. A value is written up to its first line
    // break.
    platform::IniFile next(path);
    check(next.loadKeys(section, keys));
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string firstLine =
            i < values.size() ? values[i].second.substr(0, values[i].second.find_first_of("\r\n")) : std::string();
        if (i < values.size() && plain(firstLine))
            check(next.value(section, keys[i]) == firstLine);
        else if (i >= values.size())
            check(next.value(section, keys[i]) == whole.value(section, keys[i]));
    }
    return 0;
}
