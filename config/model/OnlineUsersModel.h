#pragma once
// The "Online User Info" page: a read-only list of the users connected to the
// device, from the first five records of the ONLINE section.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/model/PageCommon.h"

namespace core {
class SectionTransport;
}

namespace config {

struct OnlineUsersModel {
    struct Row {
        std::string name, address, level, resolution, quality, channel;
        bool operator==(const Row&) const = default;
    };
    struct Values {
        std::vector<Row> rows;
        bool operator==(const Values&) const = default;
    };

    // pal: the video standard recorded at login is not NTSC; multiChannel: a
    // 467E-family recorder with a multi-channel stream (adds the channel column).
    static Values load(const SectionSet& sections, const DeviceIdentity& device, bool pal, bool multiChannel);
    static Values load(const SectionSet& sections, const DeviceIdentity& device)
    {
        return load(sections, device, false, false);
    }
    static std::optional<uint32_t> validate(const Values&, const Values* = nullptr) { return std::nullopt; }
    // The page never sends anything.
    static StoreResult store(const Values&, const Values&, const DeviceIdentity&, SectionSet&) { return {}; }
    static bool showsChannel(const DeviceIdentity& device, bool multiChannel)
    {
        return is467Family(device) && multiChannel;
    }
    static std::string resolutionText(uint8_t code, const DeviceIdentity& device, bool pal);
    // The list's columns and their widths in pixels at the dialog font: "Name" 40,
    // "IP Address" 80, then "Level", "Resolution", "Quality" 60, 60, 50 with the
    // channel column ("CH" 40), else 80 each.
    struct Column {
        uint32_t textId;
        int width;
        bool operator==(const Column&) const = default;
    };
    static std::vector<Column> columns(bool showChannel);
    static constexpr size_t kLevelColumn = 2;
};

// "Info Refresh": zeroes the ONLINE copy and reads it again. False (the copy left
// zeroed, message 4029 to show) when the read failed.
bool refreshOnlineUsers(SectionSet& sections, core::SectionTransport& transport);

} // namespace config
