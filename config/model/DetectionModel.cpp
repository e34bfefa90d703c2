/*
 * Holds the two halves of motion detection editing: the model that moves each channel's detection
 * fields, area mask and alarm input between section bytes and rows, and the grid that turns mouse
 * events into mask changes. The grid runs as a small state machine, from idle through pressed to
 * dragging and back. While the mouse moves it changes only the temporary marks; the mask itself
 * changes on release. The edited mask then reaches the section bytes when its row is written.
 */
#include "config/model/DetectionModel.h"

#include <algorithm>

#include "core/SectionLayouts.h"
#include "platform/Bytes.h"

namespace config {

namespace LV = core::dvrlive_section;
namespace LA = core::alarm_section;
// Loading and writing copy the mask as one block, so the section field and the array must have the
// same length.
static_assert(LV::kMotionMask.width == std::tuple_size_v<decltype(MotionMask::bytes)>);
using namespace platform::bytes;

namespace {

// Grows a short section with zero bytes and never shrinks one. Call it before taking a span, since
// growing can move the bytes.
void ensureSize(SectionSet& sections, int option, size_t size)
{
    auto& bytes = sections.bytes[size_t(option)];
    if (bytes.size() < size)
        bytes.resize(size, 0);
}

// Compares only the DVRLIVE fields this page owns; the alarm input belongs to another section and
// is tested separately.
bool liveDiffers(const DetectionModel::Row& a, const DetectionModel::Row& b)
{
    return a.detect != b.detect || a.ls != b.ls || a.ss != b.ss || a.ts != b.ts || a.re != b.re || a.mask != b.mask;
}

} // namespace

DetectionModel::Values DetectionModel::load(const SectionSet& sections, const DeviceIdentity&)
{
    Values v;
    const auto live = sections.span(core::kSysCfgDVRLIVE);
    const auto alarm = sections.span(core::kSysCfgALARM);
    for (int n = 0; n < 16; ++n) {
        Row& r = v.rows[static_cast<size_t>(n)];
        r.detect = getU8(live, LV::kDetect.at(n));
        r.ls = getU8(live, LV::kLs.at(n));
        r.ss = getU8(live, LV::kSs.at(n));
        r.ts = getU8(live, LV::kTs.at(n));
        r.re = getU8(live, LV::kRe.at(n));
        // The mask is taken whole or not at all: a section too short for it leaves the row's mask
        // at zero bits.
        if (fits(live, LV::kMotionMask.at(n), LV::kMotionMask.width)) {
            const auto mask = live.subspan(LV::kMotionMask.at(n), LV::kMotionMask.width);
            std::copy(mask.begin(), mask.end(), r.mask.bytes.begin());
        }
        const uint8_t input = getU8(alarm, LA::kInputModes.at(n));
        // Values above 2 are read as 2, the "OFF" choice, so a stored 7 shows as OFF.
        r.alarmInput = input > 2 ? 2 : input;
    }
    return v;
}

std::optional<uint32_t> DetectionModel::validate(const Values&, const Values*) { return std::nullopt; }

StoreResult DetectionModel::writeRow(int n, const Row& e, const Row& b, SectionSet& sections)
{
    StoreResult result;
    if (n < 0 || n >= 16)
        return result;
    if (liveDiffers(e, b)) {
        ensureSize(sections, core::kSysCfgDVRLIVE, LV::kSize);
        const auto live = sections.span(core::kSysCfgDVRLIVE);
        putU8(live, LV::kDetect.at(n), e.detect);
        putU8(live, LV::kLs.at(n), e.ls);
        putU8(live, LV::kSs.at(n), e.ss);
        putU8(live, LV::kTs.at(n), e.ts);
        putU8(live, LV::kRe.at(n), e.re);
        // The unchecked subspan relies on ensureSize having brought the section to its full size.
        std::copy(e.mask.bytes.begin(), e.mask.bytes.end(), live.subspan(LV::kMotionMask.at(n)).begin());
        result.sectionsToSend.push_back(core::kSysCfgDVRLIVE);
    }
    if (e.alarmInput != b.alarmInput) {
        ensureSize(sections, core::kSysCfgALARM, LA::kSize);
        putU8(sections.span(core::kSysCfgALARM), LA::kInputModes.at(n), e.alarmInput);
        result.sectionsToSend.push_back(core::kSysCfgALARM);
    }
    return result;
}

StoreResult DetectionModel::store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                                  SectionSet& sections)
{
    const int shown = channelCount(device);
    bool liveChanged = false;
    bool alarmChanged = false;
    // Several rows may name the same section; the flags reduce that to one entry each, DVRLIVE
    // first.
    for (int n = 0; n < shown; ++n)
        for (int option :
             writeRow(n, edited.rows[static_cast<size_t>(n)], baseline.rows[static_cast<size_t>(n)], sections)
                 .sectionsToSend)
            (option == core::kSysCfgDVRLIVE ? liveChanged : alarmChanged) = true;
    StoreResult result;
    if (liveChanged)
        result.sectionsToSend.push_back(core::kSysCfgDVRLIVE);
    if (alarmChanged)
        result.sectionsToSend.push_back(core::kSysCfgALARM);
    return result;
}

std::array<std::string, 3> DetectionModel::alarmInputLabels(bool capability80)
{
    if (capability80)
        return {"N.O.", "N.C.", "OFF"};
    return {"LOW", "HIGH", "OFF"};
}

std::string DetectionModel::alarmInputText(uint8_t mode, bool capability80)
{
    return alarmInputLabels(capability80)[mode > 2 ? 2 : mode];
}

// The right and bottom edges are exclusive, so dividing an inside point by the cell size gives a
// valid cell. With cells 20 wide, x = 319 falls in column 15 and x = 320 is outside.
bool MotionAreaGrid::inside(int x, int y) const
{
    return x >= 0 && y >= 0 && x < cellWidth_ * MotionMask::kColumns && y < cellHeight_ * MotionMask::kRows;
}

// Only arms the grid. It returns false because neither marks nor mask has changed yet.
bool MotionAreaGrid::press(int x, int y)
{
    if (state_ == State::Idle && inside(x, y))
        state_ = State::Pressed;
    return false;
}

// Returns true when the marks may need drawing again. Idle movement marks the single cell under
// the pointer; movement after a press marks a rectangle.
bool MotionAreaGrid::move(int x, int y)
{
    const bool in = inside(x, y);
    switch (state_) {
    case State::Idle:
    case State::Pressed:
        // The first inside move after a press starts the drag, and its point, not the press point,
        // becomes the rectangle's fixed corner.
        if (in && state_ == State::Pressed) {
            marks = {};
            startX_ = x;
            startY_ = y;
            marks.set(y / cellHeight_, x / cellWidth_, true);
            state_ = State::Dragging;
            return true;
        }
        if (in) {
            const int r = y / cellHeight_, c = x / cellWidth_;
            // Still in the marked cell, so nothing needs redrawing.
            if (marks.test(r, c))
                return false;
            marks = {};
            marks.set(r, c, true);
            return true;
        }
        // The pointer has left the grid, so the hover mark is removed once; later outside moves
        // find no marks and return false.
        if (marks.any()) {
            marks = {};
            return true;
        }
        return false;
    case State::Dragging:
        // Outside the grid the drag continues with the last rectangle kept.
        if (!in)
            return false;
        if (x != startX_ || y != startY_)
            markRectangle(startX_, startY_, x, y);
        return true;
    }
    return false;
}

bool MotionAreaGrid::release(int x, int y)
{
    if (state_ == State::Pressed) {
        if (!inside(x, y))
            return false;
        // A press and release with no move between them toggles just the cell under the pointer.
        mask.flip(y / cellHeight_, x / cellWidth_);
        state_ = State::Idle;
        return true;
    }
    if (state_ == State::Dragging) {
        // Each marked cell is flipped, not set, so a drag over a mixed area tints the clear cells
        // and clears the tinted ones. The release position plays no part, so the drag can end
        // outside the grid.
        for (int r = 0; r < MotionMask::kRows; ++r)
            for (int c = 0; c < MotionMask::kColumns; ++c)
                if (marks.test(r, c))
                    mask.flip(r, c);
        marks = {};
        state_ = State::Idle;
        return true;
    }
    return false;
}

void MotionAreaGrid::markRectangle(int x0, int y0, int x1, int y1)
{
    // Sorting the corners lets a drag run in any direction from its start.
    const int left = std::min(x0, x1), right = std::max(x0, x1);
    const int top = std::min(y0, y1), bottom = std::max(y0, y1);
    // Starting from empty marks lets cells drop out again when the rectangle shrinks.
    marks = {};
    // A cell's closed box [X, X + w] x [Y, Y + h] that shares a point with the
    // closed rectangle is marked; an edge on a cell boundary marks both sides.
    for (int r = 0; r < MotionMask::kRows; ++r)
        for (int c = 0; c < MotionMask::kColumns; ++c) {
            const int cx = c * cellWidth_, cy = r * cellHeight_;
            // With 20 by 20 cells, a drag from (5, 5) to (20, 10) marks row 0, columns 0 and 1:
            // column 1 begins at 20, which still touches the right edge, while row 1 begins at 20,
            // below the bottom edge at 10.
            if (cx <= right && cx + cellWidth_ >= left && cy <= bottom && cy + cellHeight_ >= top)
                marks.set(r, c, true);
        }
}

} // namespace config
