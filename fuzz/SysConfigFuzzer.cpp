// Arbitrary bytes as configuration-section replies: an "ALL" reply unpacked for a
// model and firmware chosen by the input, and a single section's reply stored into
// a buffer of the section's size; the same bytes then go through the section views
// and the start-up patches. Checks that every section that arrived whole holds its
// bytes from the wire order, that the rest keep theirs, that ONLINE holds what
// follows the fixed part (or zeros), that a single reply never lands outside its
// buffer, and that views and patches touch only their fields.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/SectionLayouts.h"
#include "core/StartupSections.h"
#include "core/SysConfig.h"

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

constexpr const char* kProducts[] = {"412E", "427W", "650C", "467E", "465E", "463E", "425W", "999X"};
constexpr const char* kFirmware[] = {"1000", "1006", "1007", "1051", "1052", "2000", "", "10"};

constexpr int kOrderA[] = {core::kSysCfgINF,  core::kSysCfgIP,  core::kSysCfgSECURE, core::kSysCfgDNS,
                           core::kSysCfgSMTP, core::kSysCfgFTP, core::kSysCfgPPPOE,  core::kSysCfgSYSTEM,
                           core::kSysCfgSNTP, core::kSysCfgIMG, core::kSysCfgRS485,  core::kSysCfgALARM,
                           core::kSysCfgPERI};
constexpr int kOrderB[] = {core::kSysCfgINF,     core::kSysCfgIP,     core::kSysCfgSECURE, core::kSysCfgDNS,
                           core::kSysCfgSMTP,    core::kSysCfgFTP,    core::kSysCfgPPPOE,  core::kSysCfgSYSTEM,
                           core::kSysCfgSNTP,    core::kSysCfgIMG,    core::kSysCfgRS485,  core::kSysCfgALARM,
                           core::kSysCfgDVRLIVE, core::kSysCfgDVROSD, core::kSysCfgDVRREC};

std::vector<uint8_t> held(core::DeviceConfigSections& s, int option, core::PppoeLayout pppoe)
{
    return option == core::kSysCfgPPPOE ? s.readPppoe(pppoe) : s.read(option);
}

void unpackAll(uint8_t selector, const uint8_t* reply, size_t length)
{
    const char* product = kProducts[selector & 7];
    const char* firmware = kFirmware[(selector >> 3) & 7];
    core::DeviceConfigSections sections;
    // Every area starts as 0xEE, so a section that was not written is seen.
    for (int option = 0; option < core::kSysCfgALL; ++option) {
        std::lock_guard lock(sections.lock());
        std::fill_n(sections.area(option), core::DeviceConfigSections::size(option), uint8_t(0xEE));
    }
    {
        std::lock_guard lock(sections.lock());
        std::fill_n(sections.pppoeArea(core::PppoeLayout::Old), core::DeviceConfigSections::size(core::kSysCfgPPPOE),
                    uint8_t(0xEE));
    }
    const bool orderA = core::UsesSysCfgOrderA(product);
    const core::PppoeLayout pppoe = core::PppoeLayoutRule(product, firmware);
    const size_t fixed = orderA ? core::kSysCfgAllFixedA : core::kSysCfgAllFixedB;
    const bool ok = core::UnpackSysCfgAll(reply, length, product, firmware, sections);
    check(ok == (length >= fixed));

    size_t offset = 0;
    const int* order = orderA ? kOrderA : kOrderB;
    const size_t count = orderA ? std::size(kOrderA) : std::size(kOrderB);
    for (size_t i = 0; i < count; ++i) {
        const int option = order[i];
        const size_t size = core::DeviceConfigSections::size(option);
        const std::vector<uint8_t> bytes = held(sections, option, pppoe);
        check(bytes.size() == size);
        if (offset + size <= length)
            check(std::memcmp(bytes.data(), reply + offset, size) == 0);
        else
            check(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xEE; }));
        offset += size;
    }
    check(offset == fixed);
    const std::vector<uint8_t> online = sections.read(core::kSysCfgONLINE);
    if (!ok) {
        check(std::all_of(online.begin(), online.end(), [](uint8_t b) { return b == 0xEE; }));
    } else {
        const size_t following = length - fixed;
        const size_t kept = following <= core::kSysCfgOnlineSize ? following : 0;
        check(std::memcmp(online.data(), reply + fixed, kept) == 0);
        check(std::all_of(online.begin() + static_cast<std::ptrdiff_t>(kept), online.end(),
                          [](uint8_t b) { return b == 0; }));
    }
}

void storeSingle(uint8_t selector, const uint8_t* reply, size_t length)
{
    const int option = selector % core::kSysCfgALL;
    const uint32_t size = uint32_t(core::DeviceConfigSections::size(option));
    // Exactly the section's size on the heap, so a write past it is caught.
    std::vector<uint8_t> destination(size, 0xEE);
    const int stored = core::StoreSectionReply(option, reply, uint32_t(length), destination.data(), size);
    const size_t copied = option == core::kSysCfgONLINE ? std::min<size_t>(length, size) : length;
    // A section is taken whole or not at all; ONLINE takes what fits.
    check(stored == ((option == core::kSysCfgONLINE || length == size) ? 1 : 0));
    if (stored) {
        check(std::memcmp(destination.data(), reply, copied) == 0);
        check(std::all_of(destination.begin() + static_cast<std::ptrdiff_t>(copied), destination.end(),
                          [](uint8_t b) { return b == 0xEE; }));
    } else {
        check(std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == 0xEE; }));
    }
}

// Views and patches over the reply's bytes, as long as they are: reads inside,
// writes only in their field.
void viewsAndPatches(const uint8_t* reply, size_t length)
{
    std::vector<uint8_t> bytes(reply, reply + length);
    const std::vector<uint8_t> before = bytes;
    core::AlarmSection alarm(bytes);
    (void)alarm.duration();
    (void)alarm.inputMode(length % 20);
    const bool patched = core::PatchAlarmVideoSourceMap(bytes);
    for (size_t i = 0; i < length; ++i)
        check(bytes[i] == before[i] || (patched && i == core::alarm_section::kVideoSourceMap.offset));
    check(!patched || (length > 9 && before[9] == 0 && bytes[9] == 12));

    bytes = before;
    const bool infPatched = core::PatchInfModelText(bytes);
    const auto& field = core::inf_section::kModelText;
    for (size_t i = 0; i < length; ++i)
        check(bytes[i] == before[i] || (infPatched && i >= field.offset && i < field.end()));
    if (infPatched)
        check(core::InfSection(bytes).modelText() == "KRV-316");

    bytes = before;
    core::SystemSection system(bytes);
    const std::string title = system.title();
    check(title.size() <= core::system_section::kTitle.width);
    if (system.setTitle(title))
        check(system.title() == title);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* reply = data + 1;
    const size_t length = size - 1;
    if (selector & 0x80)
        unpackAll(selector, reply, length);
    else
        storeSingle(selector, reply, length);
    viewsAndPatches(reply, length);
    return 0;
}
