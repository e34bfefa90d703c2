/*
 * Holds the rules behind several pages apart from any widgets: range checks, button marks, a list
 * of recording ranges, and the mapping of device numbers to list indexes. The recording ranges
 * come in two layers. The functions on Values check and change a plain copy, and the overloads on
 * the recorder's table run them through onTable, which holds the table's lock and writes the copy
 * back on success.
 */
#include "config/model/UnshownPageModels.h"

#include <algorithm>
#include <cstdio>

namespace config {

// The array must list the fields in the order of kRanges, as the position is also the result: bit
// rate 50 with GOP 0 gives 1. Both bounds are allowed values.
std::optional<int> Mpeg4StreamModel::firstInvalid(const Values& v)
{
    const int values[] = {v.bitRate, v.gop, v.width, v.height};
    for (size_t i = 0; i < kRanges.size(); ++i)
        if (values[i] < kRanges[i].low || values[i] > kRanges[i].high)
            return int(i);
    return std::nullopt;
}

RetrModel::Values RetrModel::preset(uint8_t retrAlarmRecord)
{
    Values v;
    v.remoteRecord = retrAlarmRecord;
    return v;
}

// Any value other than 0 counts as enabled here, since preset copies the byte unchanged; press
// later stores just 1 or 0.
void RetrModel::setUp(Values& v)
{
    v.checks.enable = v.remoteRecord != 0;
    v.checks.disable = v.remoteRecord == 0;
}

void RetrModel::press(Values& v, Button button)
{
    Checks& c = v.checks;
    // Both helpers read the stored values, not the button pressed, so a case must set its value
    // before it calls them.
    const auto markOnOff = [&] {
        c.on = v.onOff != 0;
        c.off = v.onOff == 0;
    };
    const auto markResolution = [&] {
        c.vga = v.resolution == 0;
        c.qvga = v.resolution == 1;
    };
    switch (button) {
    case Button::High:
    case Button::Middle:
    case Button::Low:
        // Relies on High, Middle and Low being neighbours in the enum: Low gives 2. Reordering
        // them would change the stored quality.
        v.quality = int(button) - int(Button::High);
        c.high = v.quality == 0;
        c.middle = v.quality == 1;
        c.low = v.quality == 2;
        break;
    case Button::Vga:
    case Button::Qvga:
        // The ON/OFF marks are refreshed too, so on fresh values, where onOff is 0, pressing "VGA"
        // also checks "OFF".
        v.resolution = button == Button::Vga ? 0 : 1;
        markResolution();
        markOnOff();
        break;
    case Button::On:
    case Button::Off:
        v.onOff = button == Button::On ? 1 : 0;
        markOnOff();
        // The resolution marks are set again only for a resolution they can show.
        if (v.resolution == 0 || v.resolution == 1)
            markResolution();
        break;
    case Button::Enable:
    case Button::Disable:
        v.remoteRecord = button == Button::Enable ? 1 : 0;
        c.enable = v.remoteRecord == 1;
        c.disable = v.remoteRecord == 0;
        break;
    }
}

const char* ScheduleRecordModel::messageText(Check check)
{
    switch (check) {
    case Check::Wrong: return "Time setting is wrong";
    case Check::Covered: return "Time setting is covered with other setting";
    case Check::TooMany: return "Schedule record setting is too many,you could not add any more.";
    case Check::Ok: break;
    }
    return "";
}

// The checks run before the list is touched, so a refused range leaves it as it was. skip must be
// the index of an existing range, as edit makes sure; it is used for the count and the erase
// without another check.
ScheduleRecordModel::Check ScheduleRecordModel::add(Values& values, const Range& range, std::optional<size_t> skip)
{
    // A range of zero length is refused as well.
    if (range.start >= range.end)
        return Check::Wrong;
    for (size_t i = 0; i < values.ranges.size(); ++i) {
        if (skip && *skip == i)
            continue;
        const Range& other = values.ranges[i];
        // The comparisons are strict, so ranges that merely touch count as covered: beside
        // 100-200, a range 200-300 is refused and 201-300 is accepted.
        const bool after = range.start > other.end && range.end > other.end;
        const bool before = range.start < other.start && range.end < other.start;
        if (!after && !before)
            return Check::Covered;
    }
    // The edited slot is about to be freed, so a full list can still be edited: 10 - 1 = 9 is
    // below the limit.
    const size_t used = values.ranges.size() - (skip ? 1 : 0);
    if (used >= kSlots)
        return Check::TooMany;
    // The edited range does not keep its place: with three ranges, editing index 0 puts the new
    // one at index 2.
    if (skip)
        values.ranges.erase(values.ranges.begin() + std::ptrdiff_t(*skip));
    values.ranges.push_back(range);
    return Check::Ok;
}

ScheduleRecordModel::Check ScheduleRecordModel::edit(Values& values, size_t index, const Range& range)
{
    if (index >= values.ranges.size())
        return Check::Wrong;
    return add(values, range, index);
}

bool ScheduleRecordModel::remove(Values& values, size_t index)
{
    if (index >= values.ranges.size())
        return false;
    values.ranges.erase(values.ranges.begin() + std::ptrdiff_t(index));
    return true;
}

void ScheduleRecordModel::sortByStart(Values& values)
{
    // A stable sort keeps ranges with the same start in their earlier order.
    std::stable_sort(values.ranges.begin(), values.ranges.end(),
                     [](const Range& a, const Range& b) { return a.start < b.start; });
}

std::string ScheduleRecordModel::rangeText(std::time_t time)
{
    std::tm tm{};
    localtime_r(&time, &tm);
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(text, sizeof text, "%.4d.%.2d.%.2d %.2d:%.2d:%.2d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Unused slots are skipped, so an index into the result counts used slots: with slots 0 and 2 in
// use, slot 2 becomes index 1.
ScheduleRecordModel::Values ScheduleRecordModel::fromTable(const media::ScheduleTable::State& table)
{
    Values v;
    for (const media::ScheduleEntry& e : table.entries)
        if (e.enabled)
            v.ranges.push_back({e.start, e.end});
    return v;
}

// Packs the ranges into the first slots and clears the rest, which closes gaps; ranges past the
// tenth are dropped.
void ScheduleRecordModel::toTable(const Values& values, media::ScheduleTable::State& table)
{
    const size_t n = std::min(values.ranges.size(), kSlots);
    for (size_t i = 0; i < table.entries.size(); ++i)
        table.entries[i] =
            i < n ? media::ScheduleEntry{values.ranges[i].start, values.ranges[i].end, 1} : media::ScheduleEntry{};
    table.entryCount = uint32_t(n);
}

namespace {
// Runs step over the table's used slots under its lock; stores them when it succeeded.
template <typename Result, typename Step>
Result onTable(media::ScheduleTable& table, Result ok, Step step)
{
    // Reading, changing and writing back happen under one lock, so no other holder of it can alter
    // the table in between. After a failed step the changed copy is thrown away.
    return table.with([&](media::ScheduleTable::State& s) {
        ScheduleRecordModel::Values v = ScheduleRecordModel::fromTable(s);
        const Result r = step(v);
        if (r == ok)
            ScheduleRecordModel::toTable(v, s);
        return r;
    });
}
} // namespace

ScheduleRecordModel::Check ScheduleRecordModel::add(media::ScheduleTable& table, const Range& range)
{
    return onTable(table, Check::Ok, [&](Values& v) { return add(v, range); });
}

ScheduleRecordModel::Check ScheduleRecordModel::edit(media::ScheduleTable& table, size_t index, const Range& range)
{
    return onTable(table, Check::Ok, [&](Values& v) { return edit(v, index, range); });
}

bool ScheduleRecordModel::remove(media::ScheduleTable& table, size_t index)
{
    return onTable(table, true, [&](Values& v) { return remove(v, index); });
}

// The sorted order is written back, so a position in the returned list is also the index that edit
// and remove expect, until the table changes again.
ScheduleRecordModel::Values ScheduleRecordModel::sortedList(media::ScheduleTable& table)
{
    return table.with([](media::ScheduleTable::State& s) {
        Values v = fromTable(s);
        sortByStart(v);
        toTable(v, s);
        return v;
    });
}

std::string WPeripheralModel::idText(int id) { return std::to_string(id); }

std::string WPeripheralModel::modelText(int deviceClass)
{
    switch (deviceClass) {
    case 113:
    case 114: return "4CH NETWORK DVR (BASIC)";
    case 115: return "4CH NETWORK DVR (FULL)";
    case 118: return "9CH NETWORK DMR";
    case 119: return "16CH NETWORK DMR";
    case 132:
    case 138: return "4CH NETWORK MEPG2 DVR";
    // An unknown class gives an empty text.
    default: return {};
    }
}

std::array<const char*, 3> VideoSettingModel::resolutionTexts(int videoMode)
{
    if (videoMode == 1)
        return {"704 x 576", "352 x 288", "176 x 144"};
    return {"704 x 480", "352 x 240", "176 x 112"};
}

// Sizes, qualities and types that match no case leave their index at -1. The resolution index
// follows the order of resolutionTexts, and the height must belong to the width: 704 x 288 matches
// nothing.
VideoSettingModel::Values VideoSettingModel::load(const Input& in)
{
    Values v;
    if (in.frameWidth == 704 && (in.frameHeight == 480 || in.frameHeight == 576))
        v.resolution = 0;
    else if (in.frameWidth == 352 && (in.frameHeight == 240 || in.frameHeight == 288))
        v.resolution = 1;
    else if (in.frameWidth == 176 && (in.frameHeight == 112 || in.frameHeight == 144))
        v.resolution = 2;
    if (in.quality >= 1 && in.quality <= 49)
        v.quality = 0;
    else if (in.quality >= 50 && in.quality <= 69)
        v.quality = 1;
    else if (in.quality >= 70 && in.quality <= 100)
        v.quality = 2;
    const int b = in.bitRate;
    // Each bound belongs to the lower step: 20 gives 0, 21 gives 1, 152 gives 5 and 153 gives 6.
    // Unlike the other fields this one gets an index for every input.
    v.bitRate = b <= 20 ? 0 : b <= 33 ? 1 : b <= 50 ? 2 : b <= 67 ? 3 : b <= 101 ? 4 : b <= 152 ? 5 : 6;
    if (in.videoType == 0)
        chooseType(v, 0);
    else if (in.videoType == 4)
        chooseType(v, 1);
    return v;
}

// Any other index changes nothing, so both the type and the choice of visible control stay.
void VideoSettingModel::chooseType(Values& v, int index)
{
    if (index == 0) {
        v.videoType = 0;
        v.showBitRate = false;
    } else if (index == 1) {
        v.videoType = 1;
        v.showBitRate = true;
    }
}

} // namespace config
