#pragma once
// Downloading a recorder's list of recordings: "/GetSearchList.cgi" ("LAST" while
// nothing is held, then "PREV") until a reply of fewer than 10 entries or the
// chosen number of entries is held.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/model/BackupDisks.h"
#include "config/model/SearchListFormat.h"

namespace core {
class CSettingINI;
}

namespace config {

struct SearchListDownload {
    bool ok = false; // false: a request failed (string 4065), no list is shown
    std::vector<SearchListEntry> entries;
};

// diskBit: the disk's bit number; listType 0-4; maxNumber 0..2,048.
// sheetProgress(command, value) as the sheet's bar; may be empty. pause(ms) waits
// after the last, short reply (may be empty).
SearchListDownload downloadSearchList(const std::string& cookie, int diskBit, int listType, uint32_t maxNumber,
                                      const std::function<void(int, int)>& sheetProgress,
                                      const std::function<void(uint32_t)>& pause = {});

// The "Search List" page's choices over the program's settings (the search list's
// disk, list type and number of entries): read at the page's first showing, kept
// at APPLY where the operator changed them.
class SearchListPageModel {
public:
    explicit SearchListPageModel(core::CSettingINI& settings) : settings_(settings) {}

    struct Choices {
        int listType = 0;  // 0-4
        int maxNumber = 0; // 0..kMaxSearchList
    };
    // The settings' list type (a type out of range reads as 0) and number.
    Choices initialChoices() const;
    // The disks of a "/GetDvrHDD.cgi" reply; the index of the settings' disk in
    // them, or -1.
    std::vector<BackupDisk> setDiskBitmap(const std::vector<uint8_t>& bitmap);
    int settingsDiskIndex() const;

    // The operator's changes, as the controls report them.
    void diskChosen(int index)
    {
        diskIndex_ = index;
        diskChanged_ = true;
    }
    void typeChosen(int type)
    {
        choices_.listType = type;
        typeChanged_ = true;
    }
    void maxChosen(int number)
    {
        choices_.maxNumber = number;
        maxChanged_ = true;
    }
    // The controls' values without counting as changes (the first showing).
    void showChoices(int diskIndex, const Choices& choices)
    {
        diskIndex_ = diskIndex;
        choices_ = choices;
    }

    // APPLY: each choice the operator changed into the settings.
    void applySettings() const;
    // "Download HDD List": the disk's bit number, or nothing when no disk is chosen.
    std::optional<int> chosenDisk() const;
    const Choices& choices() const { return choices_; }
    int diskIndex() const { return diskIndex_; }

private:
    core::CSettingINI& settings_;
    std::vector<int> indexToDisk_;
    int diskIndex_ = -1;
    Choices choices_;
    bool diskChanged_ = false, typeChanged_ = false, maxChanged_ = false;
};

} // namespace config
