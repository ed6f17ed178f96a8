/*
 * Checks the stepping through search matches and the text that reports the position. A
 * FindProgress holds the number of matches, then the current one counted from 1; {0, 0} stands for
 * no match.
 */
#include "browsing/find_count.h"

#include "support/printers.h"

#include <gtest/gtest.h>

namespace {

TEST(FindProgress, NextAndPreviousWrapAroundTheMatches) {
    struct Row {
        const char* Name;
        FindProgress From;
        FindProgress Next;
        FindProgress Previous;
    };
    // From 3 of 3 the next is 1 of 3, and from 1 of 3 the previous is 3 of 3; without a match both
    // steps must leave {0, 0}.
    const Row rows[] = {
        {"first of three", {3, 1}, {3, 2}, {3, 3}},
        {"last of three", {3, 3}, {3, 1}, {3, 2}},
        {"only match", {1, 1}, {1, 1}, {1, 1}},
        {"no match", {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(NextMatch(row.From), row.Next);
        EXPECT_EQ(PreviousMatch(row.From), row.Previous);
    }
}

TEST(FindProgress, ANewSearchStandsOnItsFirstMatch) {
    EXPECT_EQ(FirstMatchOf(12), (FindProgress{12, 1}));
    EXPECT_EQ(FirstMatchOf(0), FindProgress{});
}

TEST(FindCountText, SaysWhereTheReaderStandsInTheProfilesLanguage) {
    EXPECT_EQ(FindCountText(EnglishProfile, {12, 3}), "3 of 12");
    EXPECT_EQ(FindCountText(FrenchProfile, {12, 3}), "3 sur 12");
    EXPECT_EQ(FindCountText(EnglishProfile, {}), "Not found");
    // The é is the single byte E9, not UTF-8.
    EXPECT_EQ(FindCountText(FrenchProfile, {}), "Aucun r\xE9sultat");
}

TEST(FindCountText, ThePatternTakesTwoNumbersAndKeepsTheRest) {
    LanguageProfile profile = EnglishProfile;
    // The first %d takes the position and the second the total, so {7, 2} gives 2/7; the third %d
    // and the lone % stay as written.
    profile.FindCountPattern = "%d/%d %d %";
    EXPECT_EQ(FindCountText(profile, {7, 2}), "2/7 %d %");
}

} // namespace
