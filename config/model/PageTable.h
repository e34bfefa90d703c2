#pragma once
// The pages of the configuration sheet: the 24 page objects the sheet builds, which
// of them each model family shows and in what order, and the tree they form. The
// sheet only walks these tables.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/model/Family.h"

namespace config {

// The page objects, in the order the sheet constructs them.
enum class PageId : int {
    Network,        // NetworkConfigPage
    Mail,           // MailPropertyPage
    Ftp,            // FTPPropertyPage
    Account,        // AccountPropertyPage
    Peripheral,     // CPeripheralPage
    General,        // ToolBoxPropertyPage
    FilePath,       // RecordPage
    Alarm,          // AlarmPropertyPage
    Peripheral42W,  // C42WPeripheral (never added)
    AlarmTrigger,   // CAlarmTriggerPage (never added)
    OnlineUser,     // COnlineUserPage
    ScheduleRecord, // CScheduleRecordPage (never added)
    AlarmList,      // AlarmDataPage
    SetVardoCmd,    // CSetVardoCmdPage (never added)
    Sntp,           // CSNTPPage
    Ddns,           // CDNSPage
    Device,         // DevicePage
    Detection,      // DetectionPage
    Camera,         // CameraPage
    NetworkBackup,  // DownloadFilePage
    SearchList,     // CEventPage
    TimerRecord,    // TimerRecordPage
    DvrDate,        // DVRDatePage
    DvrRecord,      // DVRRecordPage
};
inline constexpr int kPageCount = 24;

struct PageInfo {
    PageId id;
    const char* caption; // the page's title, which the tree matches; empty for pages never added
    // Position in the sheet per family A, B, C, W (1-based; 0: not added).
    std::array<uint8_t, 4> position;
    // Family A adds the page only when the camera target list holds a linked recorder.
    bool needsLinkedRecorder;
};

// The 24 page objects by PageId.
const std::array<PageInfo, kPageCount>& pageTable();
const PageInfo& pageInfo(PageId id);

// One row of the page tree: caption, parent caption (empty at the top level) and,
// for family A only, the text the page frame shows instead of the caption.
struct TreeRow {
    const char* caption;
    const char* parentCaption;
    const char* frameCaptionA;
};
inline constexpr int kTreeRowCount = 20;
// The rows in tree order. Family C's table lists "Record Setting" before "Date";
// no family C sheet holds either page, so one order serves all families.
const std::array<TreeRow, kTreeRowCount>& treeRows(Family family);

// The pages a device's sheet holds, in the order they are added (the tree order).
// A product outside the four families gets none.
std::vector<PageId> pagesForFamily(Family family, bool hasLinkedRecorder);

// The frame caption of a page: family A's frame caption when its row has one, else
// the page caption.
std::string_view frameCaption(Family family, PageId id);
// The parent caption of a page in the tree (empty at the top level).
std::string_view parentCaption(Family family, PageId id);

// The sheet's title box text by product code ("Video Server", "16CH DVR", ...), or empty.
std::string_view sheetTitleText(std::string_view productId);

} // namespace config
