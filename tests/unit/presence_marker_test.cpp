#include "channel/presence_marker.h"

#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(PresenceMarker, CreatedEmptyAndRemoved) {
    TempFolder data;
    CreatePresenceMarker(data.Path);
    ASSERT_TRUE(data.Exists("HelpRunning.dat"));
    EXPECT_EQ(std::filesystem::file_size(data.File("HelpRunning.dat")), 0u);
    RemovePresenceMarker(data.Path);
    EXPECT_FALSE(data.Exists("HelpRunning.dat"));
}

TEST(PresenceMarker, LeftoverMarkerIsTruncated) {
    TempFolder data;
    data.Write("HelpRunning.dat", "left behind by a killed viewer");
    CreatePresenceMarker(data.Path);
    EXPECT_EQ(data.Read("HelpRunning.dat"), "");
}

TEST(PresenceMarker, FailuresAreIgnored) {
    TempFolder data;
    RemovePresenceMarker(data.Path);
    CreatePresenceMarker(data.File("missing-folder"));
    RemovePresenceMarker(data.File("missing-folder"));
    EXPECT_TRUE(std::filesystem::is_empty(data.Path));
}

} // namespace
