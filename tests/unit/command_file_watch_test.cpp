/*
 * Checks that a watch on the command file's folder reports the file once it is complete, whether
 * renamed in or closed by its writer. Asking for an arrival also uses up the events read, so a
 * second question gets false.
 */
#include "channel/command_file_watch.h"

#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

#ifdef __linux__

TEST(CommandFileWatchTest, ReportsACommandFileRenamedInOrWrittenInPlaceOnceClosed) {
    TempFolder data;
    CommandFileWatch watch(data.File("CmdHelp.dat"));
    ASSERT_GE(watch.Descriptor(), 0);
    EXPECT_FALSE(watch.CommandFileArrived());

    data.Write("CmdHelp.tmp", "1 2 15 0 0");
    ASSERT_EQ(std::rename(data.File("CmdHelp.tmp").c_str(), data.File("CmdHelp.dat").c_str()), 0);
    EXPECT_TRUE(watch.CommandFileArrived());
    EXPECT_FALSE(watch.CommandFileArrived()) << "events are read once";

    std::remove(data.File("CmdHelp.dat").c_str());
    // Opened by hand to hold the file between its creation and its close, the stretch in which a
    // reader could meet half a command.
    const int writer = open(data.File("CmdHelp.dat").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(writer, 0);
    EXPECT_FALSE(watch.CommandFileArrived()) << "a file still being written is not reported";
    ASSERT_EQ(write(writer, "2", 1), 1);
    close(writer);
    EXPECT_TRUE(watch.CommandFileArrived());
}

TEST(CommandFileWatchTest, IgnoresTheOtherFilesOfTheFolder) {
    TempFolder data;
    CommandFileWatch watch(data.File("CmdHelp.dat"));
    data.Write("HelpPrefs.dat", "1 2 3 4");
    data.Write("CmdHelp.dat.tmp", "2");
    data.Write("HelpRunning.dat", "");
    // Names are compared whole: CmdHelp.dat.tmp begins with the command file's name and is still
    // ignored.
    EXPECT_FALSE(watch.CommandFileArrived());
}

#endif

TEST(CommandFileWatchTest, IsInactiveWhereTheFolderCannotBeWatched) {
    TempFolder data;
    // The folder "missing" is not created, so the watch has no descriptor, yet it can still be
    // asked and answers false.
    CommandFileWatch watch(data.File("missing/CmdHelp.dat"));
    EXPECT_EQ(watch.Descriptor(), -1);
    EXPECT_FALSE(watch.CommandFileArrived());
}

} // namespace
