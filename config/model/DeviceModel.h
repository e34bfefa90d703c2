#pragma once
// The "Device" page (467E family): per channel, the RS-485 device on its line
// (type, ID, protocol, speed), kept in the RS485 section. All 16 rows are held;
// the page shows the first channelCount() of them, so rows it does not show are
// written back as read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "config/model/PageCommon.h"

namespace config {

struct DeviceModel {
    struct Row {
        uint8_t type = 0;     // 0 CAMERA, 1 PTZ
        uint8_t id = 0;       // RS-485 ID 0..255
        uint8_t protocol = 0; // 0 NORMAL, 1 P-D
        uint32_t baudRate = 0;
        bool operator==(const Row&) const = default;
    };
    struct Values {
        std::array<Row, 16> rows{};
        bool operator==(const Values&) const = default;
    };
    // The row editor's choices: combo indexes (-1 none) and the typed ID.
    struct RowEdit {
        int type = -1;
        int protocol = -1;
        int rateIndex = -1;
        std::string id;
    };

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // Writes the rows into RS485 when they changed; targetsChanged then asks APPLY
    // to rebuild the camera target list from them.
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    // The list texts of a row: type, ID, protocol, speed.
    static std::string typeText(uint8_t type);
    static std::string protocolText(uint8_t protocol);
    // The editor opened on a row.
    static RowEdit editRow(const Row& row);
    // The row after the editor's OK. An ID that is not a number 0..255 is refused
    // (nothing: the editor stays open); a speed without selection keeps the row's.
    static std::optional<Row> applyEdit(const Row& row, const RowEdit& edit);
};

} // namespace config
