/*
 * Drives the polling of a host's command file on real files in temporary folders. A test writes a
 * command, polls, and then judges three things: what the recorder was asked to do, the caller's
 * language and flags, and the names left in the folder. Further tests cover a taking step that
 * fails or is raced by another viewer, the withdrawal of a waiting close, the sweep of old private
 * copies, and the condensing of command text. Comparing the whole folder listing, and not just the
 * command file, is what shows that no private copy stays behind.
 */
#include "channel/command_file.h"

#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the commands asked for, and whether the command file was gone by then.
class RecordingActions : public CommandActions {
  public:
    // The path must be the one the poll is given; with another, FileGoneAtAction would be true for
    // a file nobody wrote.
    explicit RecordingActions(std::string path) : Path(std::move(path)) {}
    void ShowPage(std::int16_t page, std::int16_t anchor) override {
        Shown.push_back({page, anchor});
        // Looked up during the call, because after the poll the file is gone whichever came first,
        // the deletion or the action.
        FileGoneAtAction = !std::filesystem::exists(Path);
    }
    void CloseViewer() override {
        ++Closes;
        FileGoneAtAction = !std::filesystem::exists(Path);
    }
    std::string Path;
    // Page and anchor of each show, in the order of the calls.
    std::vector<std::pair<int, int>> Shown;
    int Closes = 0;
    bool FileGoneAtAction = false;
};

// What one poll left behind. Language and Flags go in with starting values and come back changed
// only where the command carried a new one.
struct Poll {
    std::int16_t Language = 1;
    std::uint16_t Flags = 0;
    std::vector<std::pair<int, int>> Shown;
    int Closes = 0;
    bool FileLeft = false;
};

// Runs a single poll in a folder of its own, so rows cannot disturb each other. The recorder ends
// with this call, so its results are copied into the returned value.
Poll PollWith(const std::string& content, std::int16_t language = 1, std::uint16_t flags = 0) {
    TempFolder data;
    data.Write("CmdHelp.dat", content);
    RecordingActions actions(data.File("CmdHelp.dat"));
    Poll poll;
    poll.Language = language;
    poll.Flags = flags;
    PollCommandFile(data.File("CmdHelp.dat"), poll.Language, poll.Flags, actions);
    poll.Shown = actions.Shown;
    poll.Closes = actions.Closes;
    poll.FileLeft = data.Exists("CmdHelp.dat");
    return poll;
}

TEST(PollCommandFile, CarriesOutWhatTheHostWrote) {
    using Shows = std::vector<std::pair<int, int>>;
    struct Row {
        const char* Name;
        // The numbers are command, language, page, anchor and flags. Reading stops at the first
        // thing that is not a number, and what was read by then counts: "1 2" sets the language to
        // 2 but shows nothing, "1 2 15 3" shows the page and leaves the flags at 9, and
        // "1,2,15,3,0" yields only the command, so language 5 stays.
        const char* Content;
        int Language;
        // Flags are accepted from -32768 to 65535 and kept as 16 bits: 40000 stays 40000, -1
        // becomes 0xFFFF, 70000 is held at 65535, and -40000 is held at -32768, whose bits are
        // 0x8000.
        int Flags;
        // Page and anchor are signed 16-bit values held at their limits, so 99999 arrives as 32767
        // and -99999 as -32768.
        Shows Shown;
        int Closes;
    };
    // Every row starts from language 5 and flags 9, so a value that stays shows as unchanged.
    const Row rows[] = {
        {"show page", "1 2 15 3 0", 2, 0, {{15, 3}}, 0},
        {"language 0 stored as written", "1 0 4 0 0", 0, 0, {{4, 0}}, 0},
        {"flags stored whole", "1 1 3 0 6", 1, 6, {{3, 0}}, 0},
        {"negative flags keep their bits", "1 1 3 0 -1", 1, 0xFFFF, {{3, 0}}, 0},
        {"unsigned flags keep their bits", "1 1 15 0 40000", 1, 40000, {{15, 0}}, 0},
        {"65535 is the word -1", "1 1 15 0 65535", 1, 0xFFFF, {{15, 0}}, 0},
        {"flags beyond the word saturate", "1 1 15 0 70000", 1, 0xFFFF, {{15, 0}}, 0},
        {"flags below the word saturate", "1 1 15 0 -40000", 1, 0x8000, {{15, 0}}, 0},
        {"one per line with CR LF", "1\r\n2\r\n15\r\n3\r\n0\r\n", 2, 0, {{15, 3}}, 0},
        {"tabs", "1\t2\t15\t3\t0", 2, 0, {{15, 3}}, 0},
        {"leading zeros and plus", "1 +1 007 0 0", 1, 0, {{7, 0}}, 0},
        {"trailing text and numbers ignored", "1 2 15 3 0 8 junk", 2, 0, {{15, 3}}, 0},
        {"minus right after a number", "1 1 15-3 0", 1, 0, {{15, -3}}, 0},
        {"commas stop after the command", "1,2,15,3,0", 5, 9, {}, 0},
        {"missing anchor counts as 0", "1 2 15", 2, 9, {{15, 0}}, 0},
        {"missing page shows nothing", "1 2", 2, 9, {}, 0},
        {"flags need all four numbers", "1 2 15 3", 2, 9, {{15, 3}}, 0},
        {"close", "2", 5, 9, {}, 1},
        {"close ignores what follows", "2 1 15 3 0", 5, 9, {}, 1},
        {"empty file", "", 5, 9, {}, 0},
        {"not a number", "hello", 5, 9, {}, 0},
        {"command 0", "0 1 15 3 0", 5, 9, {}, 0},
        {"command 3", "3", 5, 9, {}, 0},
        {"command -1", "-1 1 1 1 1", 5, 9, {}, 0},
        {"command 32767", "32767", 5, 9, {}, 0},
        {"out of range saturates", "1 1 99999 -99999 0", 1, 0, {{32767, -32768}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const Poll poll = PollWith(row.Content, 5, 9);
        EXPECT_EQ(poll.Language, row.Language);
        EXPECT_EQ(poll.Flags, row.Flags);
        EXPECT_EQ(poll.Shown, row.Shown);
        EXPECT_EQ(poll.Closes, row.Closes);
        // Empty, unknown and malformed commands are used up as well; a file left in place would be
        // read again at the next poll.
        EXPECT_FALSE(poll.FileLeft);
    }
}

TEST(PollCommandFile, NoFileDoesNothingAndCreatesNothing) {
    TempFolder data;
    RecordingActions actions(data.File("CmdHelp.dat"));
    std::int16_t language = 1;
    std::uint16_t flags = 0;
    PollCommandFile(data.File("CmdHelp.dat"), language, flags, actions);
    EXPECT_TRUE(actions.Shown.empty());
    EXPECT_EQ(actions.Closes, 0);
    EXPECT_FALSE(data.Exists("CmdHelp.dat"));
    // An empty folder also rules out a private copy or helper file, which the check for the
    // command file alone would miss.
    EXPECT_TRUE(std::filesystem::is_empty(data.Path));
}

TEST(PollCommandFile, FileIsGoneBeforeTheCommandIsCarriedOut) {
    for (const char* content : {"1 1 15 0 0", "2"}) {
        SCOPED_TRACE(content);
        TempFolder data;
        data.Write("CmdHelp.dat", content);
        RecordingActions actions(data.File("CmdHelp.dat"));
        std::int16_t language = 1;
        std::uint16_t flags = 0;
        PollCommandFile(data.File("CmdHelp.dat"), language, flags, actions);
        // The sum lets one check serve both contents: a show gives 1 + 0 and a close 0 + 1.
        EXPECT_EQ(actions.Shown.size() + actions.Closes, 1u);
        EXPECT_TRUE(actions.FileGoneAtAction);
    }
}

TEST(PollCommandFile, UndeletableFileIsNotCarriedOutUntilItGoes) {
    TempFolder data;
    const std::string path = data.File("CmdHelp.dat");
    data.Write("CmdHelp.dat", "1 2 15 3 6");
    RecordingActions actions(path);
    std::int16_t language = 1;
    std::uint16_t flags = 0;
    // Replaces the step that takes the file and reports failure while leaving the file where it
    // is.
    auto refuse = [](const std::string&, const std::string&) { return false; };

    // Several refused polls must leave the actions, the language and the flags alone. If a command
    // were carried out while its file stayed, it would be repeated at each tick.
    for (int tick = 0; tick < 3; ++tick) {
        PollCommandFile(path, language, flags, actions, refuse);
    }
    EXPECT_TRUE(actions.Shown.empty());
    EXPECT_EQ(language, 1);
    EXPECT_EQ(flags, 0);
    EXPECT_TRUE(data.Exists("CmdHelp.dat"));

    // With the default taking step the waiting command goes through in full, language and flags
    // included. The poll after it finds no file, so the number of shows stays at 1.
    PollCommandFile(path, language, flags, actions);
    EXPECT_EQ(actions.Shown, (std::vector<std::pair<int, int>>{{15, 3}}));
    EXPECT_EQ(language, 2);
    EXPECT_EQ(flags, 6);
    PollCommandFile(path, language, flags, actions);
    EXPECT_EQ(actions.Shown.size(), 1u);
}

#ifndef _WIN32
// In a data folder two users share, a host may leave a command the viewer's user cannot read: it
// stays untouched for its host, who then withdraws it and is told it was not taken.
TEST(PollCommandFile, AFileTheViewerCannotReadIsLeftUntouched) {
    struct Row {
        const char* Name;
        mode_t Mode;
        bool Taken;
    };
    const Row rows[] = {
        {"readable by all", 0644, true},
        {"readable by its owner only", 0600, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TempFolder data;
        // Open to all users, so the child may rename and delete here and only the file's own mode
        // decides the outcome.
        ASSERT_EQ(chmod(data.Path.c_str(), 0777), 0);
        const std::string path = data.File("CmdHelp.dat");
        data.Write("CmdHelp.dat", "2");
        ASSERT_EQ(chmod(path.c_str(), row.Mode), 0);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        // The viewer runs as another user than the file's owner; root reads any file, so the poll
        // runs in a child that has given up root's rights.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is given up before the user, because after setuid to an ordinary user the
            // process may no longer change its group. Exit code 2 marks a failure here and cannot
            // be confused with the 0 or 1 closes reported below.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(2);
            }
            RecordingActions actions(path);
            std::int16_t language = 1;
            std::uint16_t flags = 0;
            PollCommandFile(path, language, flags, actions);
            // The child's recorder lives in its own memory, so the number of closes travels back
            // as the exit code. _exit skips the exit handlers and destructors inherited from the
            // parent, which would otherwise run in both processes.
            _exit(actions.Closes);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "could not give up root's rights";
        EXPECT_EQ(WEXITSTATUS(status), row.Taken ? 1 : 0);
        if (row.Taken) {
            EXPECT_EQ(data.Names(), std::vector<std::string>{});
            continue;
        }
        // Neither renamed nor touched: the same file, with the same change time.
        EXPECT_EQ(data.Names(), std::vector<std::string>{"CmdHelp.dat"});
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        // A rename away and back would keep the name, the inode and the text, but common Linux
        // file systems move the change time on a rename, so it would show here.
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        EXPECT_EQ(data.Read("CmdHelp.dat"), "2");
    }
}
#endif

// Copies left by a process killed between taking (or placing) a command and deleting its copy
// go once they are old; what merely looks like one stays.
// A close left waiting goes unread, and nothing else there is touched: not another command, not a
// close placed since the moment given, and no private copy stays behind.
TEST(WithdrawLeftClose, RemovesOnlyACloseLeftBeforeTheMoment) {
    using namespace std::chrono_literals;
    struct Row {
        const char* Name;
        const char* Command;
        // Without a value any waiting close may go, whatever its age. With one, only a close older
        // than that goes: after the short sleep below, 0 ms lets it be removed and 1 h keeps it.
        std::optional<std::chrono::milliseconds> PlacedOver;
        bool Removed;
    };
    const Row rows[] = {
        {"a close", "2", std::nullopt, true},
        {"a close with more numbers", "2 1 15", std::nullopt, true},
        {"a close left before the moment", "2", 0ms, true},
        {"a close placed since the moment", "2", 1h, false},
        {"a show", "1 2 15 0 0", std::nullopt, false},
        {"no command", "x", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TempFolder data;
        data.Write("CmdHelp.dat", row.Command);
        // Lets the file grow older than the 0 ms limit before the call.
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(WithdrawLeftClose(data.File("CmdHelp.dat"), row.PlacedOver), row.Removed);
        EXPECT_EQ(data.Names(), row.Removed ? std::vector<std::string>{}
                                            : std::vector<std::string>{"CmdHelp.dat"});
        if (!row.Removed) {
            EXPECT_EQ(data.Read("CmdHelp.dat"), row.Command);
        }
    }
}

TEST(RemoveStalePrivateCopies, RemovesOldCopiesOfTheCommandFileOnly) {
    using namespace std::chrono_literals;
    TempFolder data;
    // Private copies have a six-character suffix after the command file's name. The suffixes
    // "folder" and "fresh1" below are six long too, so those two entries match by name and are
    // kept for their kind and their age alone.
    const std::vector<std::string> old = {".CmdHelp.dat.a1B2c3", ".CmdHelp.dat.zzzzzz"};
    const std::vector<std::string> kept = {
        "CmdHelp.dat",          // the command itself, however old, is the viewer's to take
        ".CmdHelp.dat.abcdefg", // not the file layer's suffix length
        ".CmdHelp.dat.abcde",
        ".HelpPrefs.dat.abcdef", // another file's copy
        ".CmdHelp.dat.folder",   // a folder is never removed
        ".CmdHelp.dat.fresh1",   // a copy being written or just taken
    };
    for (const std::string& name : old) {
        data.Write(name, "1 2 15 0 0");
    }
    data.Write("CmdHelp.dat", "1 2 15 0 0");
    data.Write(".CmdHelp.dat.abcdefg", "");
    data.Write(".CmdHelp.dat.abcde", "");
    data.Write(".HelpPrefs.dat.abcdef", "");
    std::filesystem::create_directory(data.File(".CmdHelp.dat.folder"));
#ifdef _WIN32
    // File times there may come in whole seconds.
    constexpr auto Age = 1500ms;
#else
    constexpr auto Age = 30ms;
#endif
    // Twice the age leaves a margin: 60 ms here, and on Windows 2 * 1500 + 1000 = 4000 ms, the
    // extra second covering times cut to whole seconds. The fresh copy has to be written after
    // this sleep, or it would count as old.
    std::this_thread::sleep_for(2 * Age + (Age > 1s ? 1s : 0ms));
    data.Write(".CmdHelp.dat.fresh1", "2");

    RemoveStalePrivateCopies(data.Path, Age);
    std::vector<std::string> expected = kept;
    // The lists are compared place by place, so the expected names are put in the sorted order of
    // the listing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(data.Names(), expected);
    // A second run with the default age must find nothing more to remove.
    RemoveStalePrivateCopies(data.Path);
    EXPECT_EQ(data.Names(), expected);
}

// However many copies a folder holds, a slice reads no more than its count of entries: the
// longest hold of the window is one slice. The count is read from the folder itself.
TEST(StaleCopySweep, EachSliceHandlesAtMostItsCountOfEntries) {
    using namespace std::chrono_literals;
    TempFolder data;
    constexpr int stale = 300;
    for (int i = 0; i < stale; ++i) {
        char suffix[7];
        // Gives exactly the six characters of a private copy's suffix, 7 becoming s00007; the
        // seventh byte of the buffer holds the closing zero.
        std::snprintf(suffix, sizeof suffix, "s%05d", i);
        data.Write(std::string(".CmdHelp.dat.") + suffix, "");
        // One unrelated file for each copy brings the folder to 600 entries, so a slice limited by
        // entries read can be told from one limited by removals.
        data.Write("other" + std::to_string(i), "");
    }
#ifdef _WIN32
    // File times there may come in whole seconds.
    constexpr auto Age = 1500ms;
#else
    constexpr auto Age = 30ms;
#endif
    std::this_thread::sleep_for(2 * Age + (Age > 1s ? 1s : 0ms));
    data.Write(".CmdHelp.dat.fresh1", "");
    // Counts on the disk instead of relying on what Step returns. The "s" in the prefix leaves the
    // fresh copy out of the count.
    const auto staleLeft = [&] {
        const std::vector<std::string> names = data.Names();
        return std::count_if(names.begin(), names.end(), [](const std::string& name) {
            return name.starts_with(".CmdHelp.dat.s");
        });
    };
    constexpr std::size_t limit = 64;
    StaleCopySweep sweep;
    // Start sets the folder and the age; each Step then handles one slice, until Running turns
    // false.
    sweep.Start(data.Path, Age);
    int slices = 0;
    long removedMost = 0;
    for (long left = staleLeft(); sweep.Running(); ++slices) {
        EXPECT_LE(sweep.Step(limit), limit);
        const long now = staleLeft();
        // Keeps the largest drop seen in one slice, which is checked against the limit
        // independently of Step's own count.
        removedMost = std::max(removedMost, left - now);
        left = now;
    }
    EXPECT_EQ(staleLeft(), 0);
    EXPECT_LE(removedMost, static_cast<long>(limit));
    // 2 * 300 / 64 rounds down to 9, so fewer than 9 slices would mean that some slice went over
    // its limit. A sweep that counted only removals could be done in 5.
    EXPECT_GE(slices, static_cast<int>(2 * stale / limit));
    EXPECT_TRUE(data.Exists(".CmdHelp.dat.fresh1"));
    EXPECT_TRUE(data.Exists("other0"));
}

TEST(PollCommandFile, FileTakenByAnotherViewerIsNotCarriedOut) {
    TempFolder data;
    const std::string path = data.File("CmdHelp.dat");
    data.Write("CmdHelp.dat", "2");
    RecordingActions actions(path);
    std::int16_t language = 1;
    std::uint16_t flags = 0;
    // Another viewer took the file between this one's look and its own taking.
    auto takenElsewhere = [](const std::string& p, const std::string&) {
        // The file vanishes and the step still reports failure. Unlike the refused file above, it
        // will not be there at a later poll, and its close belongs to the viewer that took it.
        std::filesystem::remove(p);
        return false;
    };
    PollCommandFile(path, language, flags, actions, takenElsewhere);
    EXPECT_EQ(actions.Closes, 0);
    EXPECT_EQ(data.Names(), std::vector<std::string>{});
}

TEST(PollCommandFile, TwoViewersPollingOneFileCarryItOutOnce) {
    TempFolder data;
    const std::string path = data.File("CmdHelp.dat");
    // The threads meet differently each time, so many rounds give a double or a lost command the
    // chance to show. New recorders keep each round's count apart.
    for (int round = 0; round < 200; ++round) {
        data.Write("CmdHelp.dat", "1 1 15 0 0");
        RecordingActions first(path);
        RecordingActions second(path);
        // Language and flags are local to each poller, so the two threads share only the file and
        // its folder.
        auto poll = [&](RecordingActions& actions) {
            std::int16_t language = 1;
            std::uint16_t flags = 0;
            // Ends when either viewer has taken the file; the bound of 50 ticks ends it even if
            // the file stays.
            for (int tick = 0; tick < 50 && std::filesystem::exists(path); ++tick) {
                PollCommandFile(path, language, flags, actions);
            }
        };
        std::thread other([&] { poll(second); });
        poll(first);
        // The second recorder may be read only after the join, when its thread no longer writes to
        // it.
        other.join();
        ASSERT_EQ(first.Shown.size() + second.Shown.size(), 1u) << "round " << round;
        ASSERT_EQ(data.Names(), std::vector<std::string>{});
    }
}

#ifndef _WIN32
// Pipes and links are planted with POSIX calls; the file layer's own tests cover Windows.
TEST(PollCommandFile, WhatIsNotARegularFileIsTakenAndIgnored) {
    struct Row {
        const char* Name;
        // Puts the odd entry at the command path. The folder is passed too, so that a link can
        // lead to something inside it.
        std::function<void(const TempFolder&, const std::string&)> Plant;
    };
    const Row rows[] = {
        {"named pipe", [](const TempFolder&, const std::string& p) { mkfifo(p.c_str(), 0644); }},
        {"link to a command",
         [](const TempFolder& data, const std::string& p) {
             // A close lies behind the link, so following the link would show as one close in the
             // recorder.
             data.Write("elsewhere/command", "2");
             ASSERT_EQ(symlink(data.File("elsewhere/command").c_str(), p.c_str()), 0);
         }},
        {"dangling link",
         [](const TempFolder& data, const std::string& p) {
             ASSERT_EQ(symlink(data.File("elsewhere/none").c_str(), p.c_str()), 0);
         }},
        {"link to /dev/zero",
         [](const TempFolder&, const std::string& p) {
             // /dev/zero has no end, so following the link and reading until the end of the file
             // would not finish.
             ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0);
         }},
        {"empty folder",
         [](const TempFolder&, const std::string& p) { std::filesystem::create_directory(p); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TempFolder data;
        const std::string path = data.File("CmdHelp.dat");
        // Made in each row, so the same listing, "elsewhere" alone, is expected for all of them.
        std::filesystem::create_directory(data.File("elsewhere"));
        row.Plant(data, path);
        // This must hold for the dangling link too, so it is the entry itself that counts and not
        // what it leads to.
        ASSERT_TRUE(data.Exists("CmdHelp.dat"));
        RecordingActions actions(path);
        std::int16_t language = 1;
        std::uint16_t flags = 0;
        PollCommandFile(path, language, flags, actions);
        EXPECT_EQ(actions.Closes, 0);
        EXPECT_FALSE(data.Exists("CmdHelp.dat"));
        EXPECT_EQ(data.Names(), std::vector<std::string>{"elsewhere"});
        // Taking a link removes the link alone; the file it led to keeps its text.
        if (std::string(row.Name) == "link to a command") {
            EXPECT_EQ(data.Read("elsewhere/command"), "2");
        }

        // A proper command at the same path shows that the odd entry left nothing behind that
        // blocks later polls.
        data.Write("CmdHelp.dat", "1 2 15 3 0");
        PollCommandFile(path, language, flags, actions);
        EXPECT_EQ(actions.Shown, (std::vector<std::pair<int, int>>{{15, 3}}));
    }
}
#endif

TEST(PollCommandFile, HugeRunsOfBlanksBeforeTheCommandStillWork) {
    TempFolder data;
    {
        // The enclosing block ends the stream, and so writes out its buffer, before the poll reads
        // the file.
        std::ofstream out(data.File("CmdHelp.dat"), std::ios::binary);
        // Each block is 1 << 20 bytes, or 1 MiB, so the 200 blocks put over 200 MiB before the
        // five numbers. A limit on raw bytes read would cut the command off; the runs of blanks
        // must not count in full.
        const std::string blanks(1 << 20, ' ');
        for (int megabyte = 0; megabyte < 200; ++megabyte) {
            out << blanks << (megabyte % 2 ? "\r\n" : "\t");
        }
        out << "1 2 15 3 6";
    }
    RecordingActions actions(data.File("CmdHelp.dat"));
    std::int16_t language = 1;
    std::uint16_t flags = 0;
    PollCommandFile(data.File("CmdHelp.dat"), language, flags, actions);
    EXPECT_EQ(actions.Shown, (std::vector<std::pair<int, int>>{{15, 3}}));
    EXPECT_EQ(flags, 6);
    EXPECT_EQ(data.Names(), std::vector<std::string>{});
}

TEST(CommandTextCondenser, ReadsAsTheWholeTextWouldRead) {
    struct Row {
        const char* Name;
        std::string Text;
        std::string Condensed;
    };
    // Blanks at either end vanish and a run between numbers shrinks to one. The text with a zero
    // byte is built with its length, 4, because a plain literal would be cut at that byte.
    const Row rows[] = {
        {"runs of white space become one blank", " \t1 \r\n 2\v\f15  ", "1 2 15"},
        {"signs and junk are kept", "1 +2 15-3 x", "1 +2 15-3 x"},
        {"all blank", " \n\t ", ""},
        {"zero bytes are not white space", std::string("1\0 2", 4), std::string("1\0 2", 4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        CommandTextCondenser condenser;
        for (const char c : row.Text) {
            // Feeding one character at a time splits each longer run of blanks between calls, so
            // the condenser has to remember across calls that it is inside a run.
            condenser.Add(std::string_view(&c, 1));
        }
        EXPECT_EQ(condenser.Text(), row.Condensed);
        // Condensing may change the text but not its meaning, so both forms go through the same
        // reader and must give the same command.
        const HostCommand whole = ReadHostCommand(row.Text);
        const HostCommand condensed = ReadHostCommand(condenser.Text());
        EXPECT_EQ(condensed.Command, whole.Command);
        EXPECT_EQ(condensed.Page, whole.Page);
        EXPECT_EQ(condensed.Flags, whole.Flags);
    }
}

TEST(CommandTextCondenser, StopsAtItsLimit) {
    CommandTextCondenser condenser;
    // Zero bytes are not white space, so none are condensed away and each one counts towards the
    // limit.
    const std::string zeros(CommandTextLimit / 2, '\0');
    EXPECT_TRUE(condenser.Add(zeros));
    // Half the limit is held already and about a whole limit more is offered. Add answers false
    // but keeps what still fits, so the text ends at exactly the limit.
    EXPECT_FALSE(condenser.Add(zeros + zeros));
    EXPECT_EQ(condenser.Text().size(), CommandTextLimit);
}

// The file holds one command and is no queue: a host that writes again before the poll replaces
// its earlier command, which is then not shown at all.
TEST(PollCommandFile, SecondCommandWrittenOverTheFirstWins) {
    TempFolder data;
    const std::string path = data.File("CmdHelp.dat");
    data.Write("CmdHelp.dat", "1 1 10 0 0");
    data.Write("CmdHelp.dat", "1 2 20 0 0");
    RecordingActions actions(path);
    std::int16_t language = 1;
    std::uint16_t flags = 0;
    PollCommandFile(path, language, flags, actions);
    EXPECT_EQ(actions.Shown, (std::vector<std::pair<int, int>>{{20, 0}}));
    EXPECT_EQ(language, 2);
}

} // namespace
