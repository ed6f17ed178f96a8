#include "host/host_channel.h"

#include "host_test_support.h"

#include "channel/command_file.h"
#include "common/file_access.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace sorvhelp::host;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using Names = std::vector<std::string>;

const std::string CommandFile(CommandFileName);

SendOptions Quick(std::chrono::milliseconds timeout, bool wait = true) {
    SendOptions options;
    options.Timeout = timeout;
    options.WaitUntilTaken = wait;
    options.PollInterval = 2ms;
    return options;
}

TEST(FormatRequestTest, WritesTheFieldsAsTheViewerReadsThem) {
    struct Row {
        const char* Name;
        ShowPageRequest Request;
        std::string Text;
    };
    const Row rows[] = {
        {"English page with anchor", {2, 15, 3, 0}, "1 2 15 3 0"},
        {"French glossary", {1, 0, 0, 0}, "1 1 0 0 0"},
        {"fixed web page with contents flags", {2, -5, 0, 6}, "1 2 -5 0 6"},
        {"the bounds of 16 bits", {-32768, 32767, -1, -32768}, "1 -32768 32767 -1 -32768"},
        {"flags as an unsigned word", {2, 1, 0, 65535}, "1 2 1 0 65535"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_TRUE(CheckRequest(row.Request).Ok());
        const std::string text = FormatRequest(row.Request);
        EXPECT_EQ(text, row.Text);
        const HostCommand read = ReadHostCommand(text);
        EXPECT_EQ(read.Command, ShowPageCommand);
        EXPECT_EQ(read.Language, row.Request.Language);
        EXPECT_EQ(read.Page, row.Request.Page);
        EXPECT_EQ(read.Anchor, row.Request.Anchor);
        EXPECT_EQ(read.Flags, static_cast<std::uint16_t>(row.Request.Flags));
    }
    EXPECT_EQ(FormatRequest(CloseRequest{}), "2");
    EXPECT_EQ(ReadHostCommand(FormatRequest(CloseRequest{})).Command, CloseCommand);
}

TEST(SendCommandTest, RefusesNumbersBeyond16BitsWithoutWriting) {
    TempFolder data;
    struct Row {
        ShowPageRequest Request;
        std::string Message;
    };
    const Row rows[] = {
        {{32768, 1, 0, 0}, "language 32768 is outside -32768..32767"},
        {{2, -32769, 0, 0}, "page -32769 is outside -32768..32767"},
        {{2, 1, 40000, 0}, "anchor 40000 is outside -32768..32767"},
        {{2, 1, 0, 65536}, "flags 65536 is outside -32768..65535"},
        {{2, std::numeric_limits<std::int64_t>::min(), 0, 0},
         "page -9223372036854775808 is outside -32768..32767"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Message);
        const HostResult result = SendCommand(data.Path, row.Request, Quick(0ms, false));
        EXPECT_EQ(result.Outcome, HostOutcome::OutOfRange);
        EXPECT_EQ(result.Message, row.Message);
        EXPECT_EQ(data.Names(), Names{});
    }
}

TEST(SendCommandTest, WritesTheCommandByteForByteAndLeavesNothingElse) {
    TempFolder data;
    FakeViewer viewer(data.Path);
    const HostResult result = SendCommand(data.Path, ShowPageRequest{2, 15, 3, 0}, Quick(2s));
    EXPECT_TRUE(result.Ok()) << result.Message;
    EXPECT_EQ(viewer.Taken(), Names{"1 2 15 3 0"});
    EXPECT_EQ(data.Names(), Names{".HelpViewer.lock"});
}

TEST(SendCommandTest, SendsAnyTextUnchecked) {
    TempFolder data;
    FakeViewer viewer(data.Path);
    const std::string text("9 not a command\n\0tail", 22);
    EXPECT_TRUE(SendCommandText(data.Path, text, Quick(2s)).Ok());
    EXPECT_EQ(viewer.Taken(), Names{text});
}

TEST(SendCommandTest, WaitsUntilThePendingCommandIsTaken) {
    TempFolder data;
    data.Write(CommandFile, "1 1 7 0 0");
    const Clock::time_point start = Clock::now();
    FakeViewer viewer(data.Path, 150ms);
    const HostResult result = SendCommand(data.Path, CloseRequest{}, Quick(2s));
    EXPECT_TRUE(result.Ok()) << result.Message;
    // The earlier command reaches the viewer unchanged, and only then does this one.
    EXPECT_EQ(viewer.Taken(), (Names{"1 1 7 0 0", "2"}));
    EXPECT_GE(viewer.FirstTakenAt() - start, 150ms);
    EXPECT_EQ(data.Names(), Names{".HelpViewer.lock"});
}

TEST(SendCommandTest, WithdrawsTheCommandWhenNothingTakesItInTime) {
    struct Row {
        const char* Name;
        bool Marker;
        bool Live;
        std::string Presence;
    };
    const Row rows[] = {
        {"no marker", false, false, "no viewer runs (no HelpRunning.dat)"},
        {"stale marker", true, false,
         "no viewer runs: HelpRunning.dat is stale, left by a viewer that ended"},
        {"live viewer taking nothing", true, true, "a viewer runs but does not take commands"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TempFolder data;
        if (row.Marker) {
            data.Write("HelpRunning.dat", "");
        }
        std::optional<FileLock> viewer;
        int error = 0;
        if (row.Live) {
            viewer = FileLock::Acquire(data.File(".HelpViewer.lock"), 0ms, error);
            ASSERT_TRUE(viewer);
        }
        const Clock::time_point start = Clock::now();
        const HostResult result = SendCommand(data.Path, ShowPageRequest{1, 4, 0, 2}, Quick(100ms));
        const Clock::duration waited = Clock::now() - start;
        EXPECT_EQ(result.Outcome, HostOutcome::NotTaken);
        EXPECT_EQ(result.Message,
                  "the command was not taken within 0.1 s and was withdrawn; " + row.Presence);
        EXPECT_GE(waited, 100ms);
        EXPECT_LT(waited, 1s);
        // NotTaken means never carried out: no command and no temporary file stays.
        std::vector<std::string> left;
        if (row.Live) {
            left.push_back(".HelpViewer.lock");
        }
        if (row.Marker) {
            left.push_back("HelpRunning.dat");
        }
        EXPECT_EQ(data.Names(), left);
    }
}

TEST(SendCommandTest, ACommandTakenAroundTheDeadlineIsDoneOrWithdrawnNeverBoth) {
    for (int round = 0; round < 40; ++round) {
        TempFolder data;
        const std::string path = data.File(CommandFile);
        const auto timeout = std::chrono::milliseconds(20 + round % 5);
        const Clock::time_point deadline = Clock::now() + timeout;
        // A viewer that tries to take the command from just before the deadline to just after.
        std::atomic<bool> takenByViewer{false};
        std::thread viewer([&] {
            std::this_thread::sleep_until(deadline - std::chrono::milliseconds(round % 4));
            while (Clock::now() < deadline + 20ms && !takenByViewer) {
                takenByViewer = std::rename(path.c_str(), data.File("taken").c_str()) == 0;
            }
        });
        const HostResult result = SendCommand(data.Path, CloseRequest{}, Quick(timeout));
        viewer.join();
        SCOPED_TRACE(round);
        ASSERT_EQ(result.Ok(), takenByViewer.load()) << result.Message;
        ASSERT_EQ(data.Names(),
                  takenByViewer ? std::vector<std::string>{"taken"} : std::vector<std::string>{});
    }
}

TEST(SendCommandTest, GivesUpWhenAnEarlierCommandStaysPending) {
    struct Row {
        const char* Name;
        std::chrono::milliseconds Timeout;
        bool Wait;
        std::string Seconds;
    };
    const Row rows[] = {
        {"waiting", 100ms, true, "0.1 s"},
        {"not waiting", 100ms, false, "0.1 s"},
        {"no time at all", 0ms, true, "0 s"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TempFolder data;
        data.Write(CommandFile, "1 2 9 0 0");
        const Clock::time_point start = Clock::now();
        const HostResult result =
            SendCommand(data.Path, ShowPageRequest{}, Quick(row.Timeout, row.Wait));
        EXPECT_EQ(result.Outcome, HostOutcome::EarlierCommandPending);
        EXPECT_EQ(result.Message, "an earlier command in " + data.File(CommandFile) +
                                      " was still pending after " + row.Seconds +
                                      ", so none was sent; no viewer runs (no "
                                      "HelpRunning.dat)");
        EXPECT_GE(Clock::now() - start, row.Timeout);
        EXPECT_EQ(data.Read(CommandFile), "1 2 9 0 0");
        EXPECT_EQ(data.Names(), Names{CommandFile});
    }
}

TEST(SendCommandTest, WithoutWaitingReturnsOnceTheFileIsInPlace) {
    TempFolder data;
    const Clock::time_point start = Clock::now();
    const HostResult result = SendCommand(data.Path, ShowPageRequest{2, 3, 0, 0}, Quick(2s, false));
    EXPECT_TRUE(result.Ok()) << result.Message;
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(data.Names(), Names{CommandFile});
    EXPECT_EQ(data.Read(CommandFile), "1 2 3 0 0");
}

TEST(SendCommandTest, CountsACommandReplacedByAnotherHostAsTaken) {
    TempFolder data;
    std::string seen;
    // Another host that does not wait replaces the file in one step, so it never disappears.
    // Windows replaces no file while it is open, as it is for a moment at each of the host's
    // checks, so that host tries again.
    std::thread other([&] {
        if (WaitUntil([&] { return !(seen = data.Read(CommandFile)).empty(); }, 2s, 1ms)) {
            data.Write("other", "2");
            int error = 0;
            WaitUntil(
                [&] {
                    return MoveReplacing(data.File("other"), data.File(CommandFile), error) ==
                           MoveOutcome::Moved;
                },
                1s, 1ms);
        }
    });
    const Clock::time_point start = Clock::now();
    const HostResult result = SendCommand(data.Path, ShowPageRequest{2, 8, 0, 0}, Quick(2s));
    other.join();
    EXPECT_TRUE(result.Ok()) << result.Message;
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(seen, "1 2 8 0 0");
    EXPECT_EQ(data.Read(CommandFile), "2");
}

// The viewer takes host A's command, then stalls past A's deadline; host B places the next
// command and the file system gives it the inode A's had. A's command was taken, and B's is B's
// alone: A neither withdraws nor deletes it.
TEST(SendCommandTest, ACommandOnAReusedInodeIsAnotherHostsAndStays) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        TempFolder data;
        const std::string path = data.File(CommandFile);
        // A checks once as it places its file, then once more at its deadline, which leaves the
        // steps below time enough under Wine on a slow machine too.
        SendOptions options = Quick(5s);
        options.PollInterval = 10s;
        HostResult a;
        std::thread hostA([&] {
            a = SendCommand(data.Path, ShowPageRequest{2, 15, 0, 0}, options);
        });
        ASSERT_TRUE(WaitUntil([&] { return data.Exists(CommandFile); }, 5s));
        std::this_thread::sleep_for(50ms);
        const std::optional<FileIdentity> placed = IdentityOf(path);
        ASSERT_TRUE(placed);
        ASSERT_EQ(std::rename(path.c_str(), data.File(".CmdHelp.dat.viewer").c_str()), 0);
        EXPECT_EQ(data.Read(".CmdHelp.dat.viewer"), "1 2 15 0 0");
        std::filesystem::remove(data.File(".CmdHelp.dat.viewer"));
        bool reused = false;
        for (int tries = 0; tries < 50 && !reused; ++tries) {
            data.Write(".CmdHelp.dat.hostB", "1 2 16 0 0");
            ASSERT_EQ(std::rename(data.File(".CmdHelp.dat.hostB").c_str(), path.c_str()), 0);
            const std::optional<FileIdentity> b = IdentityOf(path);
            reused = b && b->Device == placed->Device && b->Inode == placed->Inode;
            if (!reused) {
                std::filesystem::remove(path);
            }
        }
        hostA.join();
        if (!reused) {
            continue;
        }
        EXPECT_TRUE(a.Ok()) << a.Message;
        EXPECT_EQ(data.Names(), Names{CommandFile});
        EXPECT_EQ(data.Read(CommandFile), "1 2 16 0 0");
        return;
    }
    GTEST_SKIP() << "the file system gave no new file a deleted file's inode";
}

#ifndef _WIN32
// Windows has no umask: there the folder's access list decides.
// In a data folder two users share, the other user's viewer must be able to read the command.
TEST(SendCommandTest, WritesTheCommandReadableAsTheUmaskAllows) {
    struct Row {
        const char* Name;
        mode_t Umask;
        mode_t Mode;
    };
    const Row rows[] = {
        {"group and others may read", 022, 0644},
        {"group may write", 002, 0664},
        {"owner only", 077, 0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TempFolder data;
        const mode_t saved = umask(row.Umask);
        const HostResult result = SendCommand(data.Path, CloseRequest{}, Quick(1s, false));
        umask(saved);
        ASSERT_TRUE(result.Ok()) << result.Message;
        struct stat info {};
        ASSERT_EQ(stat(data.File(CommandFile).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, row.Mode);
    }
}
#endif

// What is not a regular file at the command file's place is removed as the viewer removes it;
// what cannot be removed is named, instead of an earlier command that does not exist.
TEST(SendCommandTest, ClearsTheCommandFilesPlaceOrSaysWhatIsInTheWay) {
    TempFolder data;
    const std::string path = data.File(CommandFile);
    std::filesystem::create_directory(path);
    ASSERT_TRUE(SendCommand(data.Path, CloseRequest{}, Quick(100ms, false)).Ok());
    EXPECT_EQ(data.Read(CommandFile), "2");

    std::filesystem::remove(path);
    std::filesystem::create_directories(path + "/inside");
    const HostResult result = SendCommand(data.Path, CloseRequest{}, Quick(100ms));
    EXPECT_EQ(result.Outcome, HostOutcome::WriteFailed);
    EXPECT_EQ(result.Message, path + " is a folder, not a regular file, and cannot be removed, so "
                                     "no command can be placed");
    EXPECT_EQ(data.Names(), Names{CommandFile});
}

TEST(SendCommandTest, ConcurrentSendersLoseNoCommand) {
    TempFolder data;
    FakeViewer viewer(data.Path);
    constexpr int Senders = 4;
    constexpr int PerSender = 10;
    std::vector<std::thread> senders;
    std::vector<int> failures(Senders, 0);
    for (int sender = 0; sender < Senders; ++sender) {
        senders.emplace_back([&, sender] {
            for (int i = 0; i < PerSender; ++i) {
                const ShowPageRequest request{2, sender * 100 + i, 0, 0};
                if (!SendCommand(data.Path, request, Quick(5s)).Ok()) {
                    ++failures[sender];
                }
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(failures, std::vector<int>(Senders, 0));
    Names expected;
    for (int sender = 0; sender < Senders; ++sender) {
        for (int i = 0; i < PerSender; ++i) {
            expected.push_back(FormatRequest(ShowPageRequest{2, sender * 100 + i, 0, 0}));
        }
    }
    Names taken = viewer.Taken();
    std::sort(taken.begin(), taken.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(data.Names(), Names{".HelpViewer.lock"});
}

TEST(SendCommandTest, ReportsAMissingOrUnwritableDataFolder) {
    TempFolder data;
    data.Write("plain-file", "");
    struct Row {
        std::string DataDir;
        HostOutcome Outcome;
        std::string Message;
    };
    const Row rows[] = {
        {"", HostOutcome::NoDataFolder, "no data folder given"},
        {data.File("missing"), HostOutcome::DataFolderMissing,
         "the data folder " + data.File("missing") + " does not exist"},
        {data.File("plain-file"), HostOutcome::DataFolderMissing,
         "the data folder " + data.File("plain-file") + " is a regular file, not a folder"},
#ifndef _WIN32
        // A folder where no file can be created, even by root.
        {"/proc", HostOutcome::WriteFailed,
         "nothing can be written in the data folder /proc: No such file or directory"},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.DataDir);
        const HostResult result = SendCommand(row.DataDir, CloseRequest{}, Quick(0ms));
        EXPECT_EQ(result.Outcome, row.Outcome);
        EXPECT_EQ(result.Message, row.Message);
    }
    EXPECT_EQ(data.Names(), Names{"plain-file"});
}

} // namespace
