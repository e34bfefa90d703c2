#pragma once
// The "Detection" page (467E family): per channel the motion detection switch,
// the values LS, SS, TS, RE and the 16 x 12 motion-area mask (DVRLIVE), and the
// alarm input mode (ALARM bytes 8-23).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "config/model/ChannelRow.h"
#include "config/model/PageCommon.h"

namespace config {

struct DetectionModel {
    using Row = ChannelRow; // the detection fields, the mask and the alarm input
    struct Values {
        std::array<Row, 16> rows{};
        bool operator==(const Values&) const = default;
    };

    // An alarm-input byte above 2 reads as 2 ("OFF"), the value the list shows,
    // so an untouched row writes back a value the device knows.
    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // Writes the changed rows of the shown channels: DVRLIVE (detection fields,
    // masks), then ALARM (alarm input bytes), each only when one of its fields changed.
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    // One confirmed row edit into the section copy at once: channel n's DVRLIVE
    // fields when a detection field or the mask differs from before, its ALARM
    // byte when the alarm input differs. Returns the sections written.
    static StoreResult writeRow(int n, const Row& edited, const Row& before, SectionSet& sections);

    static std::string detectText(uint8_t detect) { return detect == 1 ? "ON" : "OFF"; }
    // The alarm input labels: with capability 0x80 "N.O.", "N.C.", "OFF", else
    // "LOW", "HIGH", "OFF".
    static std::array<std::string, 3> alarmInputLabels(bool capability80);
    static std::string alarmInputText(uint8_t mode, bool capability80);
};

// The mouse on the motion-area editor's grid: hover marks, click flips one cell,
// a drag flips every cell its rectangle touches. Positions are picture pixels
// relative to the picture's top-left corner; cells are cellWidth x cellHeight.
class MotionAreaGrid {
public:
    enum class State { Idle, Pressed, Dragging };

    MotionAreaGrid(int cellWidth = 20, int cellHeight = 19) : cellWidth_(cellWidth), cellHeight_(cellHeight) {}
    void setCellSize(int width, int height)
    {
        cellWidth_ = width;
        cellHeight_ = height;
    }
    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }

    // Each returns true when the marks or the mask changed (repaint).
    bool press(int x, int y);
    bool move(int x, int y);
    bool release(int x, int y);

    MotionMask mask;  // the mask being edited
    MotionMask marks; // the hover cell, or the cells under the drag rectangle
    State state() const { return state_; }
    bool inside(int x, int y) const;

private:
    void markRectangle(int x0, int y0, int x1, int y1);

    int cellWidth_;
    int cellHeight_;
    State state_ = State::Idle;
    int startX_ = 0, startY_ = 0;
};

} // namespace config
