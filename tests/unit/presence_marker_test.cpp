/*
 * Checks the marker file that a running viewer leaves in its data folder, and the lock that lets
 * one viewer hold that folder. The marker tests create and remove HelpRunning.dat, also where an
 * old file, a link or a pipe has taken its name. The hold tests call Take first and Renew later,
 * when the folder may have been deleted or made again, and use ProbeFileLock to see the lock from
 * outside. All holds live in this one process, so the lock must keep two objects apart as well as
 * two viewers.
 */
#include "channel/presence_marker.h"

#include "common/file_names.h"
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
    // This check is fatal because file_size throws when the file is missing.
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
        // In the other rows elsewhere stays empty, so a name turning up there would show that a
        // link had been followed.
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
        // symlink_status does not follow links, so a marker that is still a link to a regular file
        // fails here.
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
    // These calls meet a missing marker and then a missing folder. None may throw, and the folder
    // must not be created on the way, which the last check would notice.
    RemovePresenceMarker(data.Path);
    CreatePresenceMarker(data.File("missing-folder"));
    RemovePresenceMarker(data.File("missing-folder"));
    EXPECT_TRUE(std::filesystem::is_empty(data.Path));
}

// One viewer per data folder: the first holds it; a second one learns so and leaves it alone.
TEST(DataFolderHold, OneViewerHoldsAFolder) {
    TempFolder data;
    DataFolderHold first(data.Path);
    // Constructing a hold does not touch the folder; the lock file appears with Take.
    EXPECT_EQ(ProbeFileLock(data.File(".HelpViewer.lock")), LockState::Missing);
    ASSERT_EQ(first.Take(), DataFolderHold::Outcome::Held);
    EXPECT_EQ(ProbeFileLock(data.File(".HelpViewer.lock")), LockState::Held);
    DataFolderHold second(data.Path);
    EXPECT_EQ(second.Take(), DataFolderHold::Outcome::HeldByAnother);
    // The refused attempt by second must not have disturbed the hold that first has.
    EXPECT_EQ(first.Renew(), DataFolderHold::Change::Unchanged);
    EXPECT_EQ(DataFolderHold(data.File("missing")).Take(), DataFolderHold::Outcome::Unavailable);
}

// A data folder deleted and made again under the viewer is held again, unless another viewer
// started there first; one that did not exist at the start is held once it does.
TEST(DataFolderHold, FollowsAFolderMadeAgain) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder holding an open file cannot be deleted here";
#endif
    struct Row {
        const char* Name;
        bool AnotherViewerFirst;
        DataFolderHold::Change Expected;
    };
    const Row rows[] = {
        {"made again", false, DataFolderHold::Change::Retaken},
        {"another viewer started there", true, DataFolderHold::Change::Lost},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TempFolder parent;
        // The folder is a child of the temporary one, so it can be deleted and made again while
        // its parent stays.
        const std::string folder = parent.File("data");
        std::filesystem::create_directory(folder);
        DataFolderHold hold(folder);
        ASSERT_EQ(hold.Take(), DataFolderHold::Outcome::Held);
        std::filesystem::remove_all(folder);
        // The folder is gone and not yet back, so nothing has been retaken or lost.
        EXPECT_EQ(hold.Renew(), DataFolderHold::Change::Unchanged);
        std::filesystem::create_directory(folder);
        DataFolderHold other(folder);
        if (row.AnotherViewerFirst) {
            ASSERT_EQ(other.Take(), DataFolderHold::Outcome::Held);
        }
        EXPECT_EQ(hold.Renew(), row.Expected);
        // The lock is held in both rows, by hold after retaking it or by other.
        EXPECT_EQ(ProbeFileLock(JoinPath(folder, ".HelpViewer.lock")), LockState::Held);
        // Retaken is reported once and then gives way to Unchanged, while Lost is reported again
        // as long as other keeps the folder.
        EXPECT_EQ(hold.Renew(), row.AnotherViewerFirst ? DataFolderHold::Change::Lost
                                                       : DataFolderHold::Change::Unchanged);
    }

    TempFolder parent;
    DataFolderHold late(parent.File("late"));
    // A failed Take does not end the matter: Renew goes on trying, and reports Retaken even for a
    // folder that was not held before.
    EXPECT_EQ(late.Take(), DataFolderHold::Outcome::Unavailable);
    EXPECT_EQ(late.Renew(), DataFolderHold::Change::Unchanged);
    std::filesystem::create_directory(parent.File("late"));
    EXPECT_EQ(late.Renew(), DataFolderHold::Change::Retaken);
    EXPECT_TRUE(late.Held());
}

} // namespace
