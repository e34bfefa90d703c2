#pragma once
// What every configuration page model shares. A page is a widget-free model plus
// a thin Qt view. The model has a plain `Values` record with equality and three
// functions:
//   Values load(const SectionSet&, const DeviceIdentity&);
//   std::optional<uint32_t> validate(const Values&);         // a string id, or nothing
//   StoreResult store(const Values& edited, const Values& baseline,
//                     const DeviceIdentity&, SectionSet&);   // fields written, sections to send
// The baseline is the load taken when the sheet opens. Models take sections or
// byte spans, never the shared application record.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/SysConfig.h"

namespace config {

// The device a page edits: its product code and four-digit firmware version.
struct DeviceIdentity {
    std::string productId;
    std::string firmware;
    bool operator==(const DeviceIdentity&) const = default;
};

// A working copy of the device's configuration sections, by core::SysCfgOption
// (PPPOE: the layout the device uses, see core::PppoeLayoutRule). A section that
// was never read is empty.
struct SectionSet {
    std::array<std::vector<uint8_t>, core::kSysCfgOptionCount> bytes;

    std::span<uint8_t> span(int option) { return bytes.at(size_t(option)); }
    std::span<const uint8_t> span(int option) const { return bytes.at(size_t(option)); }
    bool has(int option) const { return !bytes.at(size_t(option)).empty(); }

    // A copy of the shared record's sections, taken under its lock; PPPOE in the
    // layout the device's model and firmware use.
    static SectionSet fromDevice(const core::DeviceConfigSections& device, const DeviceIdentity& identity);
    bool operator==(const SectionSet&) const = default;
};

// What a store did: the sections it changed, in the order they are to be sent.
struct StoreResult {
    std::vector<int> sectionsToSend;
    bool operator==(const StoreResult&) const = default;
};

} // namespace config
