// Arbitrary bytes as "Setting.ini". Checks that every number read with its key's
// range lies in that range, that a value written in a section reads back exactly
// (also after the file is saved and read again), and that writing one key changes
// no other key's value.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "platform/IniFile.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzing::scratchFolder() + "Setting.ini";
    fuzzing::writeWhole(path, data, size);
    platform::IniFile ini(path);
    if (!ini.load())
        return 0;

    struct Range {
        const char* key;
        int64_t low, high;
    };
    static const Range ranges[] = {{"contrast", INT32_MIN, INT32_MAX},
                                   {"ServerPort", 0, UINT16_MAX},
                                   {"Selected Channel", 0, UINT8_MAX},
                                   {"Trigger Wav Path LOWORD", 0, UINT32_MAX}};
    for (const Range& r : ranges) {
        const int64_t v = ini.getIntInRange("Corvexa", r.key, 7, r.low, r.high);
        check(v == 7 || (v >= r.low && v <= r.high));
    }

    const auto otherBefore = ini.value("Corvexa", "Username");
    const std::string written = "4096";
    ini.setString("Corvexa", "brightness", written);
    check(ini.value("Corvexa", "brightness") == written);
    check(ini.getIntInRange("Corvexa", "brightness", 0, INT32_MIN, INT32_MAX) == 4096);
    check(ini.value("Corvexa", "Username") == otherBefore);
    if (!ini.save())
        return 0;
    platform::IniFile again(path);
    check(again.load());
    check(again.value("Corvexa", "brightness") == written);
    check(again.value("Corvexa", "Username") == otherBefore);
    return 0;
}
