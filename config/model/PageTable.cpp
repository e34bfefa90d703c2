/*
 * Holds the fixed tables behind the configuration sheet and answers which pages a device family
 * shows, in what order and under which captions. Page rows give the position for each family; tree
 * rows give the parent and the longer frame titles. The two tables are joined by caption text, so
 * a page's caption has to be spelled alike in both. Returned views and references point at static
 * data and stay valid while the program runs.
 */
#include "config/model/PageTable.h"

#include <algorithm>
#include <cstring>

namespace config {

namespace {

// clang-format off
const std::array<PageInfo, kPageCount> kPages = {{
    {PageId::Network,         "Network",           {1, 1, 1, 1}, false},
    {PageId::Mail,            "Mail",              {3, 3, 3, 2}, false},
    {PageId::Ftp,             "FTP",               {4, 4, 4, 3}, false},
    {PageId::Account,         "Account",           {16, 9, 9, 7}, false},
    {PageId::Peripheral,      "Peripheral",        {0, 10, 0, 0}, false},
    {PageId::General,         "General",           {15, 8, 8, 6}, false},
    {PageId::FilePath,        "File Path",         {18, 12, 11, 9}, false},
    {PageId::Alarm,           "Alarm",             {13, 6, 6, 4}, false},
    {PageId::Peripheral42W,   "",                  {0, 0, 0, 0}, false},
    {PageId::AlarmTrigger,    "",                  {0, 0, 0, 0}, false},
    {PageId::OnlineUser,      "Online User Info",  {17, 11, 10, 8}, false},
    {PageId::ScheduleRecord,  "",                  {0, 0, 0, 0}, false},
    {PageId::AlarmList,       "Alarm List",        {14, 7, 7, 5}, true},
    {PageId::SetVardoCmd,     "",                  {0, 0, 0, 0}, false},
    {PageId::Sntp,            "Server Time Config", {0, 5, 5, 0}, false},
    {PageId::Ddns,            "DDNS",              {2, 2, 2, 0}, false},
    {PageId::Device,          "Device",            {6, 0, 0, 0}, false},
    {PageId::Detection,       "Detection",         {7, 0, 0, 0}, false},
    {PageId::Camera,          "DVR",               {5, 0, 0, 0}, false},
    {PageId::NetworkBackup,   "Network Backup",    {8, 0, 0, 0}, false},
    {PageId::SearchList,      "Search List",       {9, 0, 0, 0}, false},
    {PageId::TimerRecord,     "Timer Record",      {10, 0, 0, 0}, false},
    {PageId::DvrDate,         "Date",              {11, 0, 0, 0}, false},
    {PageId::DvrRecord,       "Record Setting",    {12, 0, 0, 0}, false},
}};

// Each parent stands before its children, so a tree can be built in one pass. The third text is
// the frame title for family A; an empty one falls back to the page caption.
const std::array<TreeRow, kTreeRowCount> kTree = {{
    {"Network", "", ""},
    {"DDNS", "Network", ""},
    {"Mail", "Network", ""},
    {"FTP", "Network", ""},
    {"Server Time Config", "Network", ""},
    {"DVR", "", "DVR-CAMERA"},
    {"Device", "DVR", "DVR-Device"},
    {"Detection", "DVR", "DVR-Detection"},
    {"Network Backup", "DVR", "DVR-Network Backup"},
    {"Search List", "DVR", "DVR-Search List"},
    {"Timer Record", "DVR", "DVR-Timer Record"},
    {"Date", "DVR", "DVR-Date"},
    {"Record Setting", "DVR", "DVR-Record"},
    {"Alarm", "", ""},
    {"Alarm List", "Alarm", ""},
    {"General", "", ""},
    {"Account", "General", ""},
    {"Peripheral", "General", ""},
    {"Online User Info", "General", ""},
    {"File Path", "General", ""},
}};
// clang-format on

int familyColumn(Family family)
{
    // The numbers index the position array of a page row, so they must follow the order in which
    // kPages lists its four values.
    switch (family) {
    case Family::A: return 0;
    case Family::B: return 1;
    case Family::C: return 2;
    case Family::W: return 3;
    case Family::None: break;
    }
    return -1;
}

const TreeRow* rowOf(PageId id)
{
    const char* caption = pageInfo(id).caption;
    // Pages with an empty caption match no row here, so callers have to handle a null result.
    for (const auto& row : kTree)
        if (std::strcmp(row.caption, caption) == 0)
            return &row;
    return nullptr;
}

} // namespace

const std::array<PageInfo, kPageCount>& pageTable() { return kPages; }

// The id is used directly as an index, so the rows of kPages must stand in the order of the PageId
// values; at() throws for an id beyond the table.
const PageInfo& pageInfo(PageId id) { return kPages.at(size_t(id)); }

// The family is ignored: the full tree is returned, including rows whose page the family lacks, so
// pagesForFamily must decide what is shown.
const std::array<TreeRow, kTreeRowCount>& treeRows(Family) { return kTree; }

std::vector<PageId> pagesForFamily(Family family, bool hasLinkedRecorder)
{
    const int column = familyColumn(family);
    if (column < 0)
        return {};
    std::vector<std::pair<int, PageId>> ordered;
    for (const auto& page : kPages) {
        const int position = page.position[size_t(column)];
        // Position 0 means the family does not have this page; real positions start at 1.
        if (position == 0)
            continue;
        // The linked-recorder condition applies to family A alone; the other families keep such a
        // page whatever the flag says.
        if (family == Family::A && page.needsLinkedRecorder && !hasLinkedRecorder)
            continue;
        ordered.emplace_back(position, page.id);
    }
    // Pairs sort by position first. Gaps do no harm: for family A without a linked recorder,
    // position 14 (Alarm List) is missing and General at 15 simply follows Alarm at 13.
    std::sort(ordered.begin(), ordered.end());
    std::vector<PageId> pages;
    for (const auto& [position, id] : ordered)
        pages.push_back(id);
    return pages;
}

std::string_view frameCaption(Family family, PageId id)
{
    const TreeRow* row = rowOf(id);
    // For the Camera page, family A gets "DVR-CAMERA" while another family gets the plain caption
    // "DVR".
    if (family == Family::A && row != nullptr && row->frameCaptionA[0] != '\0')
        return row->frameCaptionA;
    return pageInfo(id).caption;
}

std::string_view parentCaption(Family, PageId id)
{
    const TreeRow* row = rowOf(id);
    // An empty result means either a top-level page or a page with no tree row; the two cannot be
    // told apart here.
    return row != nullptr ? row->parentCaption : "";
}

std::string_view sheetTitleText(std::string_view productId)
{
    if (productId == "412E" || productId == "650C")
        return "Video Server";
    if (productId == "467E")
        return "16CH DVR";
    if (productId == "465E")
        return "8CH DVR";
    if (productId == "463E")
        return "4CH DVR";
    // Reached after the exact product codes, so a code listed above keeps its own title whatever
    // family it belongs to. An unmatched code gives an empty view.
    if (familyOf(productId) == Family::W)
        return "DVR Setting";
    return {};
}

} // namespace config
