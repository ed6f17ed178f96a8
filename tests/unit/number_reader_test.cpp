/*
 * Checks a reader that takes whitespace-separated or sign-separated decimal numbers from a text,
 * one per call, and gives nothing once a field fails. Numbers beyond the asked range are clamped
 * to its nearest end rather than rejected.
 */
#include "channel/number_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every short the reader gives before it stops.
std::vector<int> ReadShorts(std::string_view text) {
    NumberReader reader(text);
    std::vector<int> values;
    // The loop tests whether a value is present, not the value itself, so a 0 in the text is kept.
    while (auto value = reader.NextShort()) {
        values.push_back(*value);
    }
    return values;
}

TEST(NumberReader, ReadsTheNumberSyntaxOfScanf) {
    struct Row {
        const char* Name;
        const char* Text;
        std::vector<int> Expected;
    };
    // Twenty nines do not fit in 64 bits, so clamping has to happen while the digits are read. In
    // "12abc" the 12 counts and the next call fails at 'a'.
    const Row rows[] = {
        {"blanks", "1 2 15 3 0", {1, 2, 15, 3, 0}},
        {"tabs and several blanks", "\t1\t 2  15\t3 0", {1, 2, 15, 3, 0}},
        {"line feeds", "1\n2\n15\n3\n0\n", {1, 2, 15, 3, 0}},
        {"CR LF", "1\r\n2\r\n15\r\n3\r\n0\r\n", {1, 2, 15, 3, 0}},
        {"vertical tab and form feed", "\v1\f2", {1, 2}},
        {"leading zeros stay decimal", "007 010", {7, 10}},
        {"plus sign", "+7 -3", {7, -3}},
        {"sign right after a number starts the next", "15-3+4", {15, -3, 4}},
        {"stops at a comma", "1,2", {1}},
        {"stops at text", "1 2 x 3", {1, 2}},
        {"lone sign is not a number", "1 - 2", {1}},
        {"empty", "", {}},
        {"only blanks", "  \n ", {}},
        {"saturates high", "32768 99999999999999999999", {32767, 32767}},
        {"saturates low", "-32769 -99999999999999999999", {-32768, -32768}},
        {"range edges", "32767 -32768", {32767, -32768}},
        {"junk after a number ends it", "12abc", {12}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ReadShorts(row.Text), row.Expected);
    }
}

TEST(NumberReader, StaysStoppedAfterAFailedField) {
    NumberReader reader("1 x 2");
    EXPECT_EQ(reader.NextShort(), 1);
    // The failed field is not skipped: the reader never gets to the 2.
    EXPECT_EQ(reader.NextShort(), std::nullopt);
    EXPECT_EQ(reader.NextShort(), std::nullopt);
}

TEST(NumberReader, WideRangeForPlacement) {
    // The first two numbers are the exact ends of the range. 2147483648 is one too high and
    // becomes 2147483647.
    NumberReader reader("-2147483648 2147483647 2147483648 -9999999999");
    const std::int64_t low = INT32_MIN;
    const std::int64_t high = INT32_MAX;
    EXPECT_EQ(reader.Next(low, high), INT32_MIN);
    EXPECT_EQ(reader.Next(low, high), INT32_MAX);
    EXPECT_EQ(reader.Next(low, high), INT32_MAX);
    EXPECT_EQ(reader.Next(low, high), INT32_MIN);
}

} // namespace
