/*
 * Checks the conversion of single Windows-1252 bytes to UTF-8 sequences.
 */
#include "common/windows1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252ToUtf8, ConvertsCaptionsAndTheHighControlRange) {
    // The literals are split because a hex escape takes in every hex digit after it, and c and d
    // are such digits.
    EXPECT_EQ(Windows1252ToUtf8("Pr\xE9"
                                "c\xE9"
                                "dent"),
              "Pr\xC3\xA9"
              "c\xC3\xA9"
              "dent");
    EXPECT_EQ(Windows1252ToUtf8("Table des mati\xE8res"), "Table des mati\xC3\xA8res");
    EXPECT_EQ(Windows1252ToUtf8("Back"), "Back");
    // 0x80 and 0x9C become U+20AC and U+0153; 0x81, which has no character, becomes the control
    // code U+0081.
    EXPECT_EQ(Windows1252ToUtf8("\x80\x9C\x81"), "\xE2\x82\xAC\xC5\x93\xC2\x81");
    EXPECT_EQ(Windows1252ToUtf8("\xFF"), "\xC3\xBF");
}

} // namespace
