#pragma once
// The "DVR" page (467E family): per channel the title, brightness, contrast,
// saturation, hue and covert switch (DVRLIVE) and the record switch (DVRREC).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "config/model/ChannelRow.h"
#include "config/model/PageCommon.h"

namespace config {

struct CameraModel {
    using Row = ChannelRow; // the title, picture and switch fields
    struct Values {
        std::array<Row, 16> rows{};
        bool operator==(const Values&) const = default;
    };

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    // 4112 "Title is limited to 6 characters." for a longer title.
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // DVRLIVE when a title or picture field of a shown row changed, then DVRREC
    // when a record switch changed.
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    // One confirmed row edit into the section copy at once: channel n's DVRLIVE
    // fields when its title or a picture field differs from before, its DVRREC
    // record switch when that differs. Returns the sections written.
    static StoreResult writeRow(int n, const Row& edited, const Row& before, SectionSet& sections);

    static std::string yesNoText(uint8_t value) { return value == 1 ? "YES" : "NO"; }
    // The title edit's filter: digits and capitals stay, small letters become
    // capitals, anything else is dropped; at most 6 characters are kept.
    static std::string filterTitle(const std::string& typed);
};

} // namespace config
