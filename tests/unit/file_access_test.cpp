#include "common/file_access.h"

#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

TEST(ReadFileText, ReadsRegularFilesOnly) {
    TempFolder data;
    data.Write("file", "text");
    std::filesystem::create_directory(data.File("folder"));
    ASSERT_EQ(mkfifo(data.File("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink(data.File("file").c_str(), data.File("link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", data.File("device-link").c_str()), 0);
    ASSERT_EQ(symlink(data.File("pipe").c_str(), data.File("pipe-link").c_str()), 0);
    struct Row {
        const char* Name;
        FinalLink Link;
        FileState State;
        std::string Text;
    };
    const Row rows[] = {
        {"file", FinalLink::NotFollowed, FileState::Regular, "text"},
        {"missing", FinalLink::NotFollowed, FileState::Missing, ""},
        {"folder", FinalLink::NotFollowed, FileState::NotRegular, ""},
        {"pipe", FinalLink::NotFollowed, FileState::NotRegular, ""},
        {"link", FinalLink::NotFollowed, FileState::NotRegular, ""},
        {"link", FinalLink::Followed, FileState::Regular, "text"},
        {"device-link", FinalLink::Followed, FileState::NotRegular, ""},
        {"pipe-link", FinalLink::Followed, FileState::NotRegular, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Name) +
                     (row.Link == FinalLink::Followed ? ", followed" : ", not followed"));
        const FileText read = ReadFileText(data.File(row.Name), 100, row.Link);
        EXPECT_EQ(read.State, row.State);
        EXPECT_EQ(read.Text, row.Text);
    }
}

TEST(ReadFileText, StopsAtTheLimitAndSaysSo) {
    TempFolder data;
    data.Write("file", "0123456789");
    struct Row {
        std::size_t Limit;
        std::string Text;
        bool Whole;
    };
    for (const Row& row : {Row{20, "0123456789", true}, Row{10, "0123456789", true},
                           Row{9, "012345678", false}, Row{0, "", false}}) {
        SCOPED_TRACE(row.Limit);
        const FileText read = ReadFileText(data.File("file"), row.Limit);
        EXPECT_EQ(read.State, FileState::Regular);
        EXPECT_EQ(read.Text, row.Text);
        EXPECT_EQ(read.Whole, row.Whole);
    }
}

TEST(ReplaceFile, ReplacesWhateverStandsThereAndLeavesNoTemporaryFile) {
    TempFolder data;
    EXPECT_EQ(ReplaceFile(data.File("new"), "one"), 0);
    EXPECT_EQ(ReplaceFile(data.File("new"), "two", {true, 0600}), 0);
    EXPECT_EQ(data.Read("new"), "two");
    EXPECT_EQ(std::filesystem::status(data.File("new")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReplaceFile(data.File("missing-folder/new"), "x"), ENOENT);
    EXPECT_EQ(data.Names(), std::vector<std::string>{"new"});
}

TEST(MoveWithoutReplacing, NeverReplacesAFileAlreadyThere) {
    TempFolder data;
    data.Write("from", "a");
    data.Write("to", "b");
    int error = 0;
    EXPECT_EQ(MoveWithoutReplacing(data.File("from"), data.File("to"), error),
              MoveOutcome::Occupied);
    EXPECT_EQ(data.Read("to"), "b");
    EXPECT_EQ(MoveWithoutReplacing(data.File("none"), data.File("other"), error),
              MoveOutcome::Missing);
    EXPECT_EQ(MoveWithoutReplacing(data.File("from"), data.File("other"), error),
              MoveOutcome::Moved);
    EXPECT_EQ(data.Names(), (std::vector<std::string>{"other", "to"}));
}

TEST(FileLock, ExcludesASecondHolderUntilReleased) {
    TempFolder data;
    int error = 0;
    std::optional<FileLock> first = FileLock::Acquire(data.File("lock"), 0ms, error);
    ASSERT_TRUE(first);
    EXPECT_FALSE(FileLock::Acquire(data.File("lock"), 50ms, error));
    EXPECT_EQ(error, EWOULDBLOCK);
    first.reset();
    EXPECT_TRUE(FileLock::Acquire(data.File("lock"), 0ms, error));
}

TEST(FileLock, RefusesALinkOrAPipe) {
    TempFolder data;
    TempFolder elsewhere;
    ASSERT_EQ(symlink(elsewhere.File("target").c_str(), data.File("link").c_str()), 0);
    ASSERT_EQ(mkfifo(data.File("pipe").c_str(), 0644), 0);
    for (const char* name : {"link", "pipe"}) {
        SCOPED_TRACE(name);
        int error = 0;
        EXPECT_FALSE(FileLock::Acquire(data.File(name), 0ms, error));
    }
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{});
}

} // namespace
