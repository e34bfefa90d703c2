/*
 * Checks which settings pages a product gets and how they are labelled. A product code is turned
 * into a family, the family and the linked-recorder flag into an ordered list of page ids, and
 * each id into its caption through the page table. Further tests hold the table against the tree
 * rows, whose captions have to match it, and check the frame, parent and sheet titles. The
 * functions are called directly, with no device or window.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/model/PageTable.h"

namespace {

using config::Family;
using config::PageId;

struct FamilyCase {
    const char* product;
    // Passed on to pagesForFamily() beside the family. The 463E row sets it and its list has
    // "Alarm List" after "Alarm", which the 467E row, without it, lacks.
    bool linkedRecorder;
    std::vector<const char*> captions;
};

class PagesByFamily : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(PagesByFamily, AddsThePagesOfTheFamilyInTreeOrder)
{
    const auto& c = GetParam();
    std::vector<std::string> captions;
    // The ids are turned into captions and compared as a sequence, so a page in the wrong place
    // fails just like one that is absent or surplus.
    for (PageId id : config::pagesForFamily(config::familyOf(c.product), c.linkedRecorder))
        captions.emplace_back(config::pageInfo(id).caption);
    EXPECT_EQ(captions, std::vector<std::string>(c.captions.begin(), c.captions.end()));
}

// The 430W row expects an empty list: a product may have no pages at all. 650C differs from 412E
// only by lacking "Peripheral".
INSTANTIATE_TEST_SUITE_P(
    Families, PagesByFamily,
    ::testing::Values(FamilyCase{"467E",
                                 false,
                                 {"Network", "DDNS", "Mail", "FTP", "DVR", "Device", "Detection", "Network Backup",
                                  "Search List", "Timer Record", "Date", "Record Setting", "Alarm", "General",
                                  "Account", "Online User Info", "File Path"}},
                      FamilyCase{"463E",
                                 true,
                                 {"Network", "DDNS", "Mail", "FTP", "DVR", "Device", "Detection", "Network Backup",
                                  "Search List", "Timer Record", "Date", "Record Setting", "Alarm", "Alarm List",
                                  "General", "Account", "Online User Info", "File Path"}},
                      FamilyCase{"412E",
                                 false,
                                 {"Network", "DDNS", "Mail", "FTP", "Server Time Config", "Alarm", "Alarm List",
                                  "General", "Account", "Peripheral", "Online User Info", "File Path"}},
                      FamilyCase{"650C",
                                 false,
                                 {"Network", "DDNS", "Mail", "FTP", "Server Time Config", "Alarm", "Alarm List",
                                  "General", "Account", "Online User Info", "File Path"}},
                      FamilyCase{"425W",
                                 false,
                                 {"Network", "Mail", "FTP", "Alarm", "Alarm List", "General", "Account",
                                  "Online User Info", "File Path"}},
                      FamilyCase{"430W", false, {}}));

TEST(PageTable, HoldsTheTwentyFourPageObjectsOnceEachWithTreeRowsForTheAddedOnes)
{
    std::set<int> ids;
    int neverAdded = 0;
    for (const auto& page : config::pageTable()) {
        ids.insert(int(page.id));
        // Compares addresses, so pageInfo() has to return the table's own entry and not a copy. It
        // also exposes a repeated id, which the set below would swallow: one id cannot lead to two
        // entries.
        EXPECT_EQ(&config::pageInfo(page.id), &page);
        // An empty caption marks a page that has no tree row, so it is counted and skips the
        // search. With 24 ids and 4 of these, 20 captions have to be found.
        if (page.caption[0] == '\0') {
            ++neverAdded;
            continue;
        }
        bool inTree = false;
        // Only the rows of Family::A are searched, so that tree has to name each captioned page,
        // whichever family shows it.
        for (const auto& row : config::treeRows(Family::A))
            inTree = inTree || std::string(row.caption) == page.caption;
        EXPECT_TRUE(inTree) << page.caption;
    }
    EXPECT_EQ(ids.size(), 24u);
    EXPECT_EQ(neverAdded, 4);
}

TEST(PageTable, FrameCaptionsAndParentsFollowTheTree)
{
    EXPECT_EQ(config::frameCaption(Family::A, PageId::Camera), "DVR-CAMERA");
    EXPECT_EQ(config::frameCaption(Family::A, PageId::DvrRecord), "DVR-Record");
    EXPECT_EQ(config::frameCaption(Family::B, PageId::Network), "Network");
    EXPECT_EQ(config::frameCaption(Family::A, PageId::Mail), "Mail");
    EXPECT_EQ(config::parentCaption(Family::B, PageId::Sntp), "Network");
    EXPECT_EQ(config::parentCaption(Family::B, PageId::FilePath), "General");
    // A page at the top of the tree has no parent and yields an empty text, as does the sheet
    // title of the unknown product 999X below.
    EXPECT_EQ(config::parentCaption(Family::B, PageId::Network), "");
    EXPECT_EQ(config::sheetTitleText("650C"), "Video Server");
    EXPECT_EQ(config::sheetTitleText("465E"), "8CH DVR");
    EXPECT_EQ(config::sheetTitleText("423W"), "DVR Setting");
    EXPECT_EQ(config::sheetTitleText("999X"), "");
}

} // namespace
