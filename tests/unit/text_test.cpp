#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsUtf8, AcceptsWellFormedTextOnly) {
    struct Row {
        const char* Name;
        std::string Text;
        bool Utf8;
    };
    const Row rows[] = {
        {"ASCII", "/opt/Sorvanta", true},
        {"two-byte letter", "caf\xC3\xA9", true},
        {"four-byte sign", "\xF0\x9F\x8E\xB5", true},
        {"Latin-1 byte", "caf\xE9", false},
        {"cut short", "caf\xC3", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lone continuation", "\x80", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(IsUtf8(row.Text), row.Utf8);
    }
}

// Each helper had two copies that disagreed on these cases; the rows give the one answer now.
TEST(TextHelpers, GiveOneAnswerWhereTheirOldCopiesDisagreed) {
    // The results page made '+' a blank; addresses are built with '+' escaped, so a '+' that
    // reaches the decoder is the character itself, as in a path.
    EXPECT_EQ(PercentDecoded("a+b%20c"), "a+b c");
    EXPECT_EQ(PercentDecoded("EN%2B1.htm"), "EN+1.htm");
    // One copy lowered only the text, so an upper-case prefix never matched.
    struct Row {
        const char* Name;
        const char* Text;
        const char* Prefix;
        bool Starts;
    };
    const Row rows[] = {
        {"lower prefix, upper text", "HTTP://x", "http://", true},
        {"upper prefix, lower text", "file:///x", "FILE:", true},
        {"mixed both", "MailTo:a", "mAILtO:", true},
        {"shorter text", "htt", "http", false},
        {"other letters", "https:", "http:", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(StartsWithNoCase(row.Text, row.Prefix), row.Starts);
    }
}

TEST(Utf8Cut, NeverEndsInsideASequence) {
    // "a" then "é" (2 bytes) then "€" (3 bytes): 6 bytes.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    struct Row {
        const char* Name;
        std::size_t Limit;
        std::size_t Cut;
    };
    const Row rows[] = {
        {"nothing", 0, 0},        {"inside the second byte of a pair", 2, 1},
        {"after the pair", 3, 3}, {"inside a triple", 5, 3},
        {"the whole text", 6, 6}, {"past the end", 100, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Utf8Cut(text, row.Limit), row.Cut);
    }
}

TEST(AsciiLowered, LowersAsciiLettersAndLeavesOtherBytes) {
    EXPECT_EQ(AsciiLowered("EN001.HTM \xC9t\xE9 Z@["), "en001.htm \xC9t\xE9 z@[");
}

TEST(AppendUtf8, EncodesEveryLength) {
    std::string out;
    for (char32_t code : {U'A', U'\u00E9', U'\u20AC', U'\U0001F3B5'}) {
        AppendUtf8(out, code);
    }
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5");
}

} // namespace
