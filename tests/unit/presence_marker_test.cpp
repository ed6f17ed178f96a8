#include "channel/presence_marker.h"

#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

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

#ifndef _WIN32
// Pipes and links are planted with POSIX calls; the file layer's own tests cover Windows.
TEST(PresenceMarker, WhatWasPlantedThereIsReplacedNotFollowed) {
    struct Row {
        const char* Name;
        bool Link;
        bool TargetExists;
    };
    for (const Row& row : {Row{"link to a file", true, true}, Row{"dangling link", true, false},
                           Row{"named pipe", false, false}}) {
        SCOPED_TRACE(row.Name);
        TempFolder data;
        TempFolder elsewhere;
        if (row.TargetExists) {
            elsewhere.Write("target", "keep me");
        }
        if (row.Link) {
            ASSERT_EQ(
                symlink(elsewhere.File("target").c_str(), data.File("HelpRunning.dat").c_str()), 0);
        } else {
            ASSERT_EQ(mkfifo(data.File("HelpRunning.dat").c_str(), 0644), 0);
        }
        CreatePresenceMarker(data.Path);
        EXPECT_TRUE(std::filesystem::is_regular_file(
            std::filesystem::symlink_status(data.File("HelpRunning.dat"))));
        EXPECT_EQ(data.Names(), std::vector<std::string>{"HelpRunning.dat"});
        EXPECT_EQ(elsewhere.Names(), row.TargetExists ? std::vector<std::string>{"target"}
                                                      : std::vector<std::string>{});
        if (row.TargetExists) {
            EXPECT_EQ(elsewhere.Read("target"), "keep me");
        }
        RemovePresenceMarker(data.Path);
        EXPECT_EQ(elsewhere.Names().size(), row.TargetExists ? 1u : 0u);
    }
}
#endif

TEST(PresenceMarker, FailuresAreIgnored) {
    TempFolder data;
    RemovePresenceMarker(data.Path);
    CreatePresenceMarker(data.File("missing-folder"));
    RemovePresenceMarker(data.File("missing-folder"));
    EXPECT_TRUE(std::filesystem::is_empty(data.Path));
}

} // namespace
