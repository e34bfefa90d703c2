/*
 * Checks the text helpers against fixed inputs: how host text is classed, how a resource string is
 * split at '$' into two bounded buffers, and what the string table returns for known and unknown
 * ids.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"

using namespace core;

TEST(TextHelpers, HostTextKind)
{
    // Kind 2 needs no well-formed address: empty text and "10..1" get it too, while one other
    // character, even a trailing space, gives 1.
    const std::pair<const char*, int> cases[] = {
        {"192.168.1.10", 2}, {"", 2}, {"10..1", 2}, {"dvr.example", 1}, {"192.168.1.1 ", 1}, {"1a", 1},
    };
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(HostTextKind(text), kind) << '"' << text << '"';
}

TEST(TextHelpers, SplitResourceStringIsBounded)
{
    // The four extra bytes are a guard zone: the 'G' fill is set once, so an overrun by any later
    // call would still show.
    char first[kSplitTextSize + 4], second[kSplitTextSize + 4];
    std::memset(first, 'G', sizeof first);
    std::memset(second, 'G', sizeof second);
    EXPECT_EQ(SplitResourceString(IDS_RETR_STATES, first, second), 1);
    EXPECT_STREQ(first, "R.E.T.R.(Enable)");
    EXPECT_STREQ(second, "R.E.T.R.(Disable)");
    EXPECT_EQ(first[kSplitTextSize], 'G'); // nothing written past the 50 bytes

    SplitResourceString(IDS_SEND_COMMAND_TIMEOUT, first, second); // no '$': whole text first
    EXPECT_STREQ(first, "Send command timeout");
    EXPECT_STREQ(second, "");

    SplitResourceString(IDS_RECORD_FILE_FAILED, first, second); // 68 characters
    // The 68 characters are cut to 49, leaving the 50th byte for the terminator.
    EXPECT_EQ(std::strlen(first), kSplitTextSize - 1);
    EXPECT_EQ(first[kSplitTextSize], 'G');

    // An unknown id must still write both buffers, as first holds the cut text from the call
    // before.
    SplitResourceString(99999, first, second);
    EXPECT_STREQ(first, "");
    EXPECT_STREQ(second, "");
}

TEST(StringTable, HoldsTheMessageTexts)
{
    EXPECT_EQ(LoadResourceString(4094), "Open device control file is failed");
    EXPECT_EQ(LoadResourceString(4108), "Execuate player is failed");
    // The lookup returns the raw text, with the '$' still in it.
    EXPECT_EQ(LoadResourceString(1005), "RECORD$RECORDING");
    EXPECT_EQ(LoadResourceString(4001), "Account memory is not enough");
    EXPECT_TRUE(LoadResourceString(9999).empty());
}
