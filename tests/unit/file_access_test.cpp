/*
 * Runs the file helpers on real files, mostly in a temporary folder that a test fills with its own
 * files, folders, links and pipes. Many tests walk a table of rows, each pairing a path or a limit
 * with the outcome it must give, and SCOPED_TRACE puts the row into a failure message. Several
 * tests end by listing the names left in the folder, so a stray temporary file or an unwanted
 * deletion shows up. The lock tests hold a lock and try it again from the same process.
 */
#include "common/file_access.h"

#include "support/test_folders.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

// A device that reads without end where one is reachable through a path.
#ifdef _WIN32
std::string DevicePath(const TempFolder& data) {
    return data.File("NUL");
}
#else
std::string DevicePath(const TempFolder&) {
    // Reading this gives zero bytes for ever and never an end of file, so a reader has to judge by
    // the kind of file, not by waiting for the end.
    return "/dev/zero";
}
#endif

// A pipe nobody writes to: reading it would block for good. On Windows it is a named pipe whose
// server waits; elsewhere a named pipe in the folder.
class IdlePipe {
  public:
    explicit IdlePipe(const TempFolder& data) {
#ifdef _WIN32
        // Windows pipes live in a namespace of their own, outside the folder, so the last part of
        // the folder's path is borrowed to tell this pipe from those of other test folders.
        Path = "\\\\.\\pipe\\" + std::filesystem::path(data.Path).filename().string();
        // Nothing is ever written to this end, so a client that opens the pipe and reads from it
        // waits. The pipe exists only while a handle to it is open, hence the member that keeps
        // it.
        Server =
            CreateNamedPipeA(Path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);
        EXPECT_NE(Server, INVALID_HANDLE_VALUE);
#else
        Path = data.File("pipe");
        // Opening a FIFO for plain reading already waits until somebody opens it for writing, so a
        // helper can hang here before its first read.
        EXPECT_EQ(mkfifo(Path.c_str(), 0644), 0);
#endif
    }
    ~IdlePipe() {
#ifdef _WIN32
        CloseHandle(Server);
#endif
    }
    std::string Path;

  private:
#ifdef _WIN32
    HANDLE Server = INVALID_HANDLE_VALUE;
#endif
};

// Makes a symbolic link to a file; false where the system makes none (Wine before 9 accepts the
// call and creates nothing).
bool MakeFileLink(const std::string& target, const std::string& link) {
#ifdef _WIN32
    return CreateSymbolicLinkA(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           PathExists(link);
#else
    // The target need not exist for the call to succeed, which the lock test uses to make a
    // dangling link.
    return symlink(target.c_str(), link.c_str()) == 0;
#endif
}

TEST(ReadFileText, ReadsRegularFilesOnly) {
    TempFolder data;
    data.Write("file", "text");
    std::filesystem::create_directory(data.File("folder"));
    // Declared after the folder and therefore destroyed before it, so the pipe is closed by the
    // time the folder goes.
    const IdlePipe pipe(data);
    struct Row {
        const char* Name;
        std::string Path;
        FinalLink Link;
        FileState State;
        std::string Text;
    };
    // Only the regular file comes with text; the other states must leave Text empty. The device is
    // read with links followed, to show that this permission does not let a device through.
    const Row rows[] = {
        {"file", data.File("file"), FinalLink::NotFollowed, FileState::Regular, "text"},
        {"missing", data.File("missing"), FinalLink::NotFollowed, FileState::Missing, ""},
        {"folder", data.File("folder"), FinalLink::NotFollowed, FileState::NotRegular, ""},
        {"pipe", pipe.Path, FinalLink::NotFollowed, FileState::NotRegular, ""},
        {"device", DevicePath(data), FinalLink::Followed, FileState::NotRegular, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The limit of 100 is far above the 4 bytes of "text", so it plays no part here. A helper
        // that waited on the pipe would hang the test instead of failing it.
        const FileText read = ReadFileText(row.Path, 100, row.Link);
        EXPECT_EQ(read.State, row.State);
        EXPECT_EQ(read.Text, row.Text);
    }
}

TEST(ReadFileText, FollowsAFinalLinkOnlyWhereAllowed) {
    TempFolder data;
    data.Write("file", "text");
    const IdlePipe pipe(data);
    // The first link decides whether the system can make links at all. Once it has worked, a
    // failure to make the next two is a real error, so those are asserted.
    if (!MakeFileLink(data.File("file"), data.File("link"))) {
        GTEST_SKIP() << "this system makes no symbolic links";
    }
    ASSERT_TRUE(MakeFileLink(DevicePath(data), data.File("device-link")));
    ASSERT_TRUE(MakeFileLink(pipe.Path, data.File("pipe-link")));
    struct Row {
        const char* Name;
        FinalLink Link;
        FileState State;
        std::string Text;
    };
    // The same link is read both ways: not followed, the link itself counts as not regular;
    // followed, the file behind it is read. Following must still judge what lies at the end, so
    // links to a device or a pipe are refused.
    const Row rows[] = {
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
    // The file holds 10 bytes. A limit of exactly 10 still counts as whole, so the reader has to
    // learn that nothing follows the tenth byte; 9 gives "012345678" and not whole. A limit of 0
    // gives no text, yet the state is still Regular.
    for (const Row& row : {Row{20, "0123456789", true}, Row{10, "0123456789", true},
                           Row{9, "012345678", false}, Row{0, "", false}}) {
        SCOPED_TRACE(row.Limit);
        const FileText read = ReadFileText(data.File("file"), row.Limit);
        EXPECT_EQ(read.State, FileState::Regular);
        EXPECT_EQ(read.Text, row.Text);
        EXPECT_EQ(read.Whole, row.Whole);
    }
}

// The host renames and deletes files the viewer may be reading at that moment.
TEST(ReadFileChunks, LetsOthersRenameAndDeleteTheFileBeingRead) {
    TempFolder data;
    data.Write("file", "text");
    bool renamed = false;
    bool removed = false;
    // The callback runs while the file is open, which is the moment under test. Both flags start
    // as false, so the checks below also fail if the callback never runs. On Windows the rename
    // and the removal need the reader to have opened the file with delete sharing.
    const FileState state = ReadFileChunks(data.File("file"), [&](std::string_view) {
        int error = 0;
        renamed = MoveReplacing(data.File("file"), data.File("moved"), error) == MoveOutcome::Moved;
        removed = RemovePath(data.File("moved"));
        // Ends the reading after the first chunk; stopping early still has to report the file as
        // Regular.
        return false;
    });
    EXPECT_EQ(state, FileState::Regular);
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(removed);
    EXPECT_EQ(data.Names(), std::vector<std::string>{});
}

TEST(StateOf, TellsRegularFilesFromEverythingElse) {
    TempFolder data;
    data.Write("file", "text");
    std::filesystem::create_directory(data.File("folder"));
    struct Row {
        const char* Name;
        std::string Path;
        FileState State;
        bool Exists;
        bool Folder;
    };
    // The three queries have to agree on each row. A path whose parent folder does not exist
    // counts as Missing, just like a missing name in an existing folder, while a device exists
    // without being a folder.
    const Row rows[] = {
        {"file", data.File("file"), FileState::Regular, true, false},
        {"missing", data.File("missing"), FileState::Missing, false, false},
        {"missing folder", data.File("none/file"), FileState::Missing, false, false},
        {"folder", data.File("folder"), FileState::NotRegular, true, true},
        {"device", DevicePath(data), FileState::NotRegular, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(StateOf(row.Path), row.State);
        EXPECT_EQ(PathExists(row.Path), row.Exists);
        EXPECT_EQ(IsFolder(row.Path), row.Folder);
    }
}

TEST(RemovePath, RemovesAFileOrAnEmptyFolderOnly) {
    TempFolder data;
    data.Write("file", "text");
    data.Write("full/file", "text");
    std::filesystem::create_directory(data.File("empty"));
    EXPECT_TRUE(RemovePath(data.File("file")));
    EXPECT_TRUE(RemovePath(data.File("empty")));
    // Removal is not recursive: a folder with something in it is refused and stays. A missing path
    // gives false as well, so false does not tell the two cases apart.
    EXPECT_FALSE(RemovePath(data.File("full")));
    EXPECT_FALSE(RemovePath(data.File("missing")));
    EXPECT_EQ(data.Names(), std::vector<std::string>{"full"});
}

TEST(ReplaceFileText, ReplacesWhateverStandsThereAndLeavesNoTemporaryFile) {
    TempFolder data;
    EXPECT_EQ(ReplaceFileText(data.File("new"), "one"), 0);
    // The second call finds the file already there and must replace both its text and its
    // permissions.
    EXPECT_EQ(ReplaceFileText(data.File("new"), "two", {true, 0600}), 0);
    EXPECT_EQ(data.Read("new"), "two");
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(data.File("new")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    // The result is 0 or an errno value. The parent folder is not made on demand, and the listing
    // below shows that neither it nor a temporary file was left behind.
    EXPECT_EQ(ReplaceFileText(data.File("missing-folder/new"), "x"), ENOENT);
    EXPECT_EQ(data.Names(), std::vector<std::string>{"new"});
}

// A command file is taken by renaming it over a fresh temporary file's name.
TEST(TemporaryFile, TakesAFileMovedOverItAndRemovesIt) {
    TempFolder data;
    data.Write("file", "text");
    {
        // The inner block ends the object's life before the folder is listed. The path given is
        // the one the temporary file is made for; its own name is in aside.Path.
        TemporaryFile aside(data.File("file"));
        ASSERT_TRUE(aside.Opened());
        int error = 0;
        // Opening has already created a file at aside.Path, so the move has to replace it. The
        // destructor then removes whatever stands under that name, here the moved file.
        EXPECT_EQ(MoveReplacing(data.File("file"), aside.Path, error), MoveOutcome::Moved);
        EXPECT_EQ(ReadFileText(aside.Path, 100).Text, "text");
    }
    EXPECT_EQ(data.Names(), std::vector<std::string>{});
}

TEST(IdentityOf, FollowsAFileThroughARenameAndTellsFilesApart) {
    TempFolder data;
    data.Write("other", "b");
    TemporaryFile placed(data.File("placed"));
    ASSERT_TRUE(placed.Opened());
    ASSERT_TRUE(placed.Fill("a", false));
    int error = 0;
    // The identity belongs to the file and not to its name, so the value taken from the temporary
    // file must match what is found under the new name after the move.
    ASSERT_EQ(MoveWithoutReplacing(placed.Path, data.File("placed"), error), MoveOutcome::Moved);
    placed.Release();
    EXPECT_EQ(IdentityOf(data.File("placed")), placed.Identity);
    EXPECT_NE(IdentityOf(data.File("other")), placed.Identity);
    // With no file there is no identity: the result is empty.
    EXPECT_FALSE(IdentityOf(data.File("missing")));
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
    // This move works only because the refused one above left "from" in place.
    EXPECT_EQ(MoveWithoutReplacing(data.File("from"), data.File("other"), error),
              MoveOutcome::Moved);
    EXPECT_EQ(data.Names(), (std::vector<std::string>{"other", "to"}));
}

TEST(FileLock, ExcludesASecondHolderUntilReleased) {
    TempFolder data;
    int error = 0;
    // With a wait of 0ms, a lock that is taken is reported at once.
    std::optional<FileLock> first = FileLock::Acquire(data.File("lock"), 0ms, error);
    ASSERT_TRUE(first);
    const auto start = std::chrono::steady_clock::now();
    // Both attempts come from one process, so the lock must belong to the open file. A POSIX
    // record lock belongs to the process and would let the second attempt through. The elapsed
    // time shows that the full 50ms were waited before giving up.
    EXPECT_FALSE(FileLock::Acquire(data.File("lock"), 50ms, error));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ(error, EWOULDBLOCK);
    first.reset();
    EXPECT_TRUE(FileLock::Acquire(data.File("lock"), 0ms, error));
}

// A lock file is the same for every process only as a regular file: anything else there is
// removed where it can be, and otherwise named in the error.
TEST(FileLock, ReplacesWhatIsNotARegularFileWhereItCan) {
    TempFolder data;
    // A folder apart for the link's target. It must stay empty: following the dangling link when
    // creating the lock file would make "target" here.
    TempFolder elsewhere;
    std::filesystem::create_directory(data.File("empty folder"));
    std::filesystem::create_directories(data.File("full folder/inside"));
    const IdlePipe pipe(data);
    const bool linked = MakeFileLink(elsewhere.File("target"), data.File("dangling link"));
    struct Row {
        const char* Name;
        std::string Path;
        bool Locked;
    };
    std::vector<Row> rows = {
        {"empty folder", data.File("empty folder"), true},
        {"folder with files", data.File("full folder"), false},
    };
#ifndef _WIN32
    // Left out on Windows, where the pipe has no entry in the folder that a lock file could take
    // the place of.
    rows.push_back({"named pipe", pipe.Path, true});
#endif
    if (linked) {
        rows.push_back({"dangling link", data.File("dangling link"), true});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        int error = 0;
        const std::optional<FileLock> lock = FileLock::Acquire(row.Path, 0ms, error);
        EXPECT_EQ(lock.has_value(), row.Locked);
        // Checked while the lock is still held: on success a regular file has taken the place of
        // what was there, and on refusal the folder still stands with its contents.
        EXPECT_EQ(KindOf(row.Path), row.Locked ? FileKind::Regular : FileKind::Folder);
        if (!row.Locked) {
            EXPECT_EQ(error, EEXIST);
            EXPECT_TRUE(PathExists(data.File("full folder/inside")));
        }
    }
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{});
}

TEST(FileLock, NeverOpensADevice) {
    TempFolder data;
    int error = 0;
    EXPECT_FALSE(FileLock::Acquire(DevicePath(data), 0ms, error));
}

TEST(ProbeFileLock, TellsAHeldLockFromAFreeOneWithoutTakingIt) {
    TempFolder data;
    const std::string path = data.File("lock");
    EXPECT_EQ(ProbeFileLock(path), LockState::Missing);
    // Probing a path without a lock file must not create one.
    EXPECT_EQ(data.Names(), std::vector<std::string>{});
    int error = 0;
    std::optional<FileLock> held = FileLock::Acquire(path, 0ms, error);
    ASSERT_TRUE(held);
    EXPECT_EQ(ProbeFileLock(path), LockState::Held);
    // The probe holds nothing afterwards: the holder keeps it, and once released anyone takes it.
    EXPECT_EQ(ProbeFileLock(path), LockState::Held);
    held.reset();
    // Releasing leaves the lock file in place, so the answer is Free and not Missing.
    EXPECT_EQ(ProbeFileLock(path), LockState::Free);
    EXPECT_TRUE(FileLock::Acquire(path, 0ms, error));
}

TEST(FileLock, KnowsWhetherThePathStillLeadsToTheLockedFile) {
    TempFolder data;
    int error = 0;
    const std::optional<FileLock> held = FileLock::Acquire(data.File("lock"), 0ms, error);
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->Identity());
    // The lock's identity is that of the file it holds open, while IdentityOf looks the path up
    // anew. A difference between them tells the holder that the path now leads to another file,
    // and that others could lock that one at the same time.
    EXPECT_EQ(held->Identity(), IdentityOf(data.File("lock")));
    // The locked file moved away and another one put in its place.
    data.Write("other", "");
    int moveError = 0;
    ASSERT_EQ(MoveReplacing(data.File("lock"), data.File("moved"), moveError), MoveOutcome::Moved);
    ASSERT_EQ(MoveReplacing(data.File("other"), data.File("lock"), moveError), MoveOutcome::Moved);
    EXPECT_NE(held->Identity(), IdentityOf(data.File("lock")));
    EXPECT_EQ(held->Identity(), IdentityOf(data.File("moved")));
}

TEST(CurrentFolder, IsTheWorkingFolder) {
    // Compares the folders themselves and not their spelling, so a path through a link or with
    // other separators passes too.
    EXPECT_TRUE(std::filesystem::equivalent(CurrentFolder(), std::filesystem::current_path()));
}

} // namespace
