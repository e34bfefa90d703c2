#pragma once
// Pages and dialogs the configuration sheet builds but never shows: the MPEG-4
// stream settings dialog, the R.E.T.R. page, the schedule record page, the
// W-series peripheral page and the video setting page. They work on their own.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "media/SchRecord.h"

namespace config {

// "MPEG4 Stream Setting": four numbers, each with its range; all 0 at first.
struct Mpeg4StreamModel {
    struct Values {
        int bitRate = 0, gop = 0, width = 0, height = 0;
        bool operator==(const Values&) const = default;
    };
    struct Range {
        const char* name;
        int low, high;
    };
    static constexpr std::array<Range, 4> kRanges = {
        {{"bit rate", 50, 2000}, {"GOP", 1, 65535}, {"width", 1, 720}, {"height", 1, 576}}};
    // The first field out of its range (0 bit rate .. 3 height), or nothing.
    static std::optional<int> firstInvalid(const Values& values);
};

// "R.E.T.R.": gateway address, remote-record switch and time limit, plus the
// hidden quality, resolution and ON/OFF buttons and the hidden duration list.
struct RetrModel {
    // The check marks of the page's buttons; each handler sets them itself.
    struct Checks {
        bool high = false, middle = false, low = false;
        bool vga = false, qvga = false;
        bool on = false, off = false;
        bool enable = false, disable = false;
        bool operator==(const Checks&) const = default;
    };
    struct Values {
        uint32_t address = 0; // first byte most significant
        int limit = -1;       // "DAILY", "OFF", "MON" .. "SUN"
        int duration = -1;    // hidden list
        unsigned hour = 0, minute = 0;
        int quality = 0;      // 0 "High", 1 "Middle", 2 "Low"
        int resolution = 0;   // 0 "VGA", 1 "QVGA"
        int onOff = 0;        // 1 "ON", 0 "OFF"
        int remoteRecord = 0; // 1 "Enable", 0 "Disable"
        Checks checks;
        bool operator==(const Values&) const = default;
    };
    static constexpr std::array<const char*, 9> kLimitTexts = {"DAILY", "OFF", "MON", "TUE", "WED",
                                                               "THU",   "FRI", "SAT", "SUN"};
    static constexpr std::array<const char*, 6> kDurationTexts = {"AUTO",     "3     SEC", "15   SEC",
                                                                  "30   SEC", "1     MIN", "30   MIN"};
    enum class Button { High, Middle, Low, Vga, Qvga, On, Off, Enable, Disable };

    // The sheet's preset: the remote-record switch from "RETR Alarm Record".
    static Values preset(uint8_t retrAlarmRecord);
    // Set-up: "Enable" or "Disable" checked from the remote-record switch.
    static void setUp(Values& values);
    // A button's handler: its value, its group's checks and the cross-check
    // (resolution re-checks ON/OFF, ON/OFF re-checks VGA/QVGA).
    static void press(Values& values, Button button);
};

// "Schedule Record": up to ten local recording ranges (the schedule recorder's table).
struct ScheduleRecordModel {
    struct Range {
        std::time_t start = 0, end = 0;
        bool operator==(const Range&) const = default;
    };
    static constexpr size_t kSlots = 10;
    struct Values {
        std::vector<Range> ranges; // used slots in table order
        bool operator==(const Values&) const = default;
    };
    enum class Check { Ok, Wrong, Covered, TooMany };
    static const char* messageText(Check check);
    // Adds a range (to the first free slot); skip: the slot being edited.
    static Check add(Values& values, const Range& range, std::optional<size_t> skip = std::nullopt);
    // Edit: the checks skip the edited slot; on success it is removed and the new
    // range goes to the first free slot.
    static Check edit(Values& values, size_t index, const Range& range);
    static bool remove(Values& values, size_t index);
    // Orders the used slots by start time (earlier first).
    static void sortByStart(Values& values);
    static std::string rangeText(std::time_t time); // "%.4d.%.2d.%.2d %.2d:%.2d:%.2d", local time

    // The schedule recorder's own table: its used slots in table order, and back
    // (the ranges in the first slots, the rest cleared, the count set).
    static Values fromTable(const media::ScheduleTable::State& table);
    static void toTable(const Values& values, media::ScheduleTable::State& table);
    // The page's steps on that table, each under the table's lock; the table
    // changes only when the step succeeds.
    static Check add(media::ScheduleTable& table, const Range& range);
    static Check edit(media::ScheduleTable& table, size_t index, const Range& range);
    static bool remove(media::ScheduleTable& table, size_t index);
    // Orders the table's used slots by start time and returns them (the listing).
    static Values sortedList(media::ScheduleTable& table);
};

// The W-series "Peripheral" page: the current target's ID and model, read-only.
struct WPeripheralModel {
    static std::string idText(int id);
    static std::string modelText(int deviceClass);
};

// "Video Setting": resolution, compression type, quality or bit rate.
struct VideoSettingModel {
    struct Input {
        int frameWidth = 0, frameHeight = 0;
        int videoMode = 0; // 1: the 576-line sizes
        int videoType = 0; // 0 JPEG, 4 MPEG-4
        int bitRate = 0;   // u16
        int quality = 0;   // byte
    };
    struct Values {
        int resolution = -1, videoType = -1, quality = -1, bitRate = -1;
        bool showBitRate = false; // else the quality pair is shown
        bool operator==(const Values&) const = default;
    };
    static std::array<const char*, 3> resolutionTexts(int videoMode);
    static Values load(const Input& input);
    // The type combo changed: index 0 shows quality, 1 bit rate, others nothing.
    static void chooseType(Values& values, int index);
};

} // namespace config
