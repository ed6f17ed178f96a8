/*
 * Tests how the viewer is found, started and kept to one per data folder. FindViewer is fed a
 * ViewerSearch directly, CurrentViewerSearch is checked against the environment, StartViewer runs
 * a given program, and StartViewerIfNeeded joins search, start lock and waiting. The program
 * started is a fake viewer or a shell script, and the tests learn what it did from the files it
 * writes in Tools. Environment, signal state and descriptors belong to the whole test process, so
 * what a test changes there must be put back before it ends.
 */
#include "host/host_channel.h"
#include "host/viewer_launch_platform.h"

#include "host_test_support.h"

#include "common/file_access.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace sorvhelp::host;
using namespace std::chrono_literals;

namespace {

#ifdef _WIN32
const std::string ViewerName = "sorvhelp.exe";
const std::string ProgramSuffix = ".exe";
#else
const std::string ViewerName = "sorvhelp";
const std::string ProgramSuffix = "";
#endif

// The fake viewer, set by the environment to raise its marker in data after a delay, count its
// starts in a file, and end by itself 3 s later.
struct FakeViewerSetup {
    FakeViewerSetup(const TempFolder& tools, const TempFolder& data,
                    std::chrono::milliseconds markerDelay = 0ms)
        : Override("SORVHELP_VIEWER", FAKE_VIEWER_PATH),
          Starts("FAKE_VIEWER_STARTS", tools.File("started")), Data("FAKE_VIEWER_DATA", data.Path),
          Delay("FAKE_VIEWER_MARKER_DELAY_MS", std::to_string(markerDelay.count())),
          Taken("FAKE_VIEWER_TAKEN", tools.File("taken")) {}
    // A viewer gets its settings from the environment at the moment it is started, so this object
    // must live until the start has returned. With several hosts in threads, it has to be set up
    // before the threads begin.
    ScopedVariable Override, Starts, Data, Delay, Taken;
};

TEST(FindViewerTest, LooksAtTheOverrideThenBesideThenOnPath) {
    TempFolder tools;
    // Programs beside this one, beside the library and in the second folder of the path; in the
    // first, a file of the viewer's name that is no program, and in another a folder of that name.
#ifdef _WIN32
    for (const char* name : {"own/sorvhelp.exe", "library/sorvhelp.exe", "second/sorvhelp.exe",
                             "second/custom.exe", "second/tool.com", "first/sorvhelp"}) {
        tools.Write(name, "");
    }
#else
    for (const char* name :
         {"own/sorvhelp", "library/sorvhelp", "second/sorvhelp", "second/custom"}) {
        WriteScript(tools, name, "exit 0\n");
    }
    tools.Write("first/sorvhelp", "not executable");
#endif
    std::filesystem::create_directories(tools.File("folder/" + ViewerName));
    std::filesystem::create_directories(tools.File("empty"));
    const std::string own = tools.File("own");
    const std::string empty = tools.File("empty");
    const std::string separator(1, PathListSeparator);
    // The list reads first, folder, an empty entry, second. The search has to pass over a file
    // that is no program, a folder of the viewer's name and the empty entry before it reaches the
    // program in second.
    const std::string path = tools.File("first") + separator + tools.File("folder") + separator +
                             separator + tools.File("second");
    struct Row {
        const char* Name;
        ViewerSearch Search;
        std::string Found;
    };
    // The four search fields are override, own folder, path list and library folder. An override
    // with a separator in it is taken as a path: it comes back unchanged if the file exists,
    // program or not, and gives an empty result if it does not, with no fallback to the other
    // places. A bare name is looked for on the path; on Windows custom finds custom.exe.
    std::vector<Row> rows = {
        {"override path that is no program, to be refused when started",
         {tools.File("first/sorvhelp"), own, path, ""},
         tools.File("first/sorvhelp")},
        {"override path missing",
         {tools.File("nowhere/viewer" + ProgramSuffix), own, path, ""},
         ""},
        {"override bare name on the path",
         {"custom", own, path, ""},
         tools.File("second/custom" + ProgramSuffix)},
        {"override bare name nowhere", {"absent", own, path, ""}, ""},
        {"beside this program before the path",
         {std::nullopt, own, path, ""},
         tools.File("own/" + ViewerName)},
        {"first program on the path, not a file that is none nor a folder",
         {std::nullopt, empty, path, empty},
         tools.File("second/" + ViewerName)},
        {"no own folder known", {std::nullopt, "", path, ""}, tools.File("second/" + ViewerName)},
        {"beside the library before beside this program",
         {std::nullopt, own, path, tools.File("library")},
         tools.File("library/" + ViewerName)},
        {"nowhere", {std::nullopt, empty, tools.File("first"), empty}, ""},
        {"nowhere, no library folder known", {std::nullopt, empty, tools.File("first"), ""}, ""},
    };
#ifdef _WIN32
    // A forward slash also marks the override as a path, and the result keeps it as written. A
    // name that already has an extension is not given .exe: tool.com is found as tool.com.
    const std::string slashed = tools.File("own") + "/sorvhelp.exe";
    rows.push_back({"override with a forward slash", {slashed, own, path, ""}, slashed});
    rows.push_back({"override with its extension",
                    {"tool.com", own, path, ""},
                    tools.File("second/tool.com")});
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(FindViewer(row.Search), row.Found);
    }
}

TEST(FindViewerTest, TakesTheOverrideAndPathFromTheEnvironment) {
    ScopedVariable path("PATH", "/a:/b;c");
    {
        ScopedVariable viewer("SORVHELP_VIEWER", "/x/viewer");
        const ViewerSearch search = CurrentViewerSearch();
        EXPECT_EQ(search.Override, "/x/viewer");
        EXPECT_EQ(search.PathList, "/a:/b;c");
        // OwnFolder is the folder of the running program, recognised here by the test program's
        // file name, so renaming that target breaks this check.
        EXPECT_TRUE(
            std::filesystem::exists(search.OwnFolder + "/host_channel_tests" + ProgramSuffix))
            << search.OwnFolder;
        // Linked into the program, the library has no folder of its own.
        EXPECT_EQ(search.LibraryFolder, "");
    }
    // Set but empty counts as unset. Passed on as an override, an empty name would keep FindViewer
    // from going on to the other places.
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        ScopedVariable viewer("SORVHELP_VIEWER", unset);
        EXPECT_EQ(CurrentViewerSearch().Override, std::nullopt);
    }
}

class StartViewerTest : public ::testing::Test {
  protected:
    void SetUp() override { AdoptOrphans(); }
    void TearDown() override { ReapEnded(); }

    TempFolder Tools;
    TempFolder Data;
};

#ifndef _WIN32
// The lines of a small file written by a process in /proc.
std::vector<std::string> ProcLines(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Finds the line that begins with the name and a colon, and returns the first word after it. A
// missing field or a process that is gone gives an empty string, which equals no expected mask, so
// the check fails rather than passing by chance.
std::string ProcField(pid_t pid, const std::string& field) {
    for (const std::string& line : ProcLines(pid, "status")) {
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream values(line.substr(field.size() + 1));
            std::string value;
            values >> value;
            return value;
        }
    }
    return {};
}

TEST_F(StartViewerTest, StartsDetachedWithoutArgumentsOrInheritedState) {
    ScopedVariable record("FAKE_VIEWER_RECORD", Tools.File("arguments"));
    // State a host might have that the viewer must not get: a descriptor without close-on-exec,
    // a blocked signal and an ignored one.
    const int leaked = open("/dev/zero", O_RDONLY);
    // A number below 3 would mean that a standard stream was closed here, and the viewer, which
    // has its own 0, 1 and 2, would hide the leak. /dev/zero can be told from the /dev/null
    // expected below.
    ASSERT_GE(leaked, 3);
    sigset_t blocked, saved;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &saved), 0);
    // Blocked and ignored signals survive exec, unlike handlers, so the start code has to reset
    // them itself.
    auto* const savedPipe = signal(SIGPIPE, SIG_IGN);

    const StartResult started = StartViewer(FAKE_VIEWER_PATH);

    // Put back before the next assertion that can leave the test, or later tests would run with
    // the changed signals.
    signal(SIGPIPE, savedPipe);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    close(leaked);
    ASSERT_TRUE(started.Result.Ok()) << started.Result.Message;
    ASSERT_TRUE(started.Started);
    ASSERT_GT(started.Pid, 0);
    // The record is written by the viewer itself, so once it is there /proc shows the executed
    // viewer and not the child before exec.
    EXPECT_TRUE(WaitUntil([&] { return !Tools.Read("arguments").empty(); }, 2s));
    EXPECT_EQ(Tools.Read("arguments"), "0\n");
    // A session leader's session id is its own pid, which shows that the viewer has left the
    // host's session and its terminal.
    EXPECT_EQ(getsid(started.Pid), started.Pid);
    EXPECT_NE(getsid(started.Pid), getsid(0));
    // Besides the standard streams on /dev/null, only the pipe on which it may say why it cannot
    // start, which its environment names.
    std::ifstream environ("/proc/" + std::to_string(started.Pid) + "/environ", std::ios::binary);
    // Entries in environ end in a null byte, not a line break. From SORVHELP_START_REPORT=5 this
    // takes the text 5, which is compared below with the names in the fd folder, themselves
    // descriptor numbers.
    std::string report;
    for (std::string entry; std::getline(environ, entry, '\0');) {
        if (entry.starts_with("SORVHELP_START_REPORT=")) {
            report = entry.substr(entry.find('=') + 1);
        }
    }
    ASSERT_FALSE(report.empty());
    std::set<std::string> descriptors;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(started.Pid) + "/fd")) {
        const std::string name = entry.path().filename().string();
        descriptors.insert(name);
        if (name == report) {
            EXPECT_TRUE(std::filesystem::read_symlink(entry.path()).string().starts_with("pipe:"));
        } else {
            EXPECT_EQ(std::filesystem::read_symlink(entry.path()), "/dev/null") << entry.path();
        }
    }
    EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2", report}));
    // Both fields are hexadecimal masks with signal n at bit n - 1. On x86 a SIGUSR1 still
    // blocked, signal 10, would make the mask end in 200, and a SIGPIPE still ignored, signal 13,
    // in 1000.
    EXPECT_EQ(ProcField(started.Pid, "SigBlk"), "0000000000000000");
    EXPECT_EQ(ProcField(started.Pid, "SigIgn"), "0000000000000000");
    EXPECT_FALSE(EndProcess(started.Pid, 0ms));
}

TEST_F(StartViewerTest, ReportsWhyTheViewerCannotBeExecuted) {
    Tools.Write("not-executable", "#!/bin/sh\nexit 0\n");
    // WriteScript makes the file executable and Write then replaces its text. The mode must
    // survive that: without it the reason would be "Permission denied", not the missing
    // interpreter.
    WriteScript(Tools, "bad-interpreter", "");
    Tools.Write("bad-interpreter", "#!/nowhere/interpreter\n");
    std::filesystem::create_directories(Tools.File("a-folder"));
    struct Row {
        std::string Executable;
        std::string Reason;
    };
    // exec gives the same error for a missing interpreter as for a missing file, and refuses a
    // folder as it does a file without the executable bit.
    const Row rows[] = {
        {Tools.File("missing"), "No such file or directory"},
        {Tools.File("not-executable"), "Permission denied"},
        {Tools.File("bad-interpreter"), "No such file or directory"},
        {Tools.File("a-folder"), "Permission denied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Executable);
        const StartResult started = StartViewer(row.Executable);
        EXPECT_EQ(started.Result.Outcome, HostOutcome::StartFailed);
        EXPECT_EQ(started.Result.Message,
                  "cannot start the viewer " + row.Executable + ": " + row.Reason);
        EXPECT_FALSE(started.Started);
        EXPECT_EQ(started.Pid, -1);
    }
}
#else
TEST_F(StartViewerTest, StartsDetachedWithoutArgumentsOrInheritedHandles) {
    ScopedVariable record("FAKE_VIEWER_RECORD", Tools.File("arguments"));
    // An inheritable pipe: had the viewer inherited its write end, the read would not end once
    // this process closes its own.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    const StartResult started = StartViewer(FAKE_VIEWER_PATH);
    CloseHandle(writeEnd);
    ASSERT_TRUE(started.Result.Ok()) << started.Result.Message;
    ASSERT_TRUE(started.Started);
    ASSERT_GT(started.Pid, 0);
    // Under Wine the renamed record can show before its text does.
    EXPECT_TRUE(WaitUntil([&] { return !Tools.Read("arguments").empty(); }, 5s));
    EXPECT_EQ(Tools.Read("arguments"), "0\n");
    char byte = 0;
    DWORD count = 0;
    // A broken pipe means that no write end is open any more. Had the viewer got one, this read
    // would block until the viewer ended, and the ProcessRunning check after it would fail.
    EXPECT_FALSE(ReadFile(readEnd, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(readEnd);
    EXPECT_TRUE(ProcessRunning(started.Pid));
    EXPECT_FALSE(EndProcess(started.Pid, 0ms));
    EXPECT_TRUE(WaitUntil([&] { return !ProcessRunning(started.Pid); }, 5s));
}

// An install folder need not be in the code page: only the viewer's own folders are bound by it.
TEST_F(StartViewerTest, FindsAndStartsAViewerInAFolderOutsideTheCodePage) {
    ScopedVariable record("FAKE_VIEWER_RECORD", Tools.File("arguments"));
    // The name is needed in two forms: as UTF-8 bytes in a plain string for FindViewer and
    // StartViewer, and as a path built from char8_t, which the standard library converts to the
    // wide name used on disk.
    const std::u8string name = u8"Sorvanta Łódź";
    const std::string folder = Tools.Path + "\\" + std::string(name.begin(), name.end());
    const std::filesystem::path wide = std::filesystem::path(Tools.Path) / name;
    std::filesystem::create_directories(wide);
    std::filesystem::copy_file(FAKE_VIEWER_PATH, wide / "sorvhelp.exe");
    const std::string viewer = FindViewer({std::nullopt, "", "", folder});
    ASSERT_EQ(viewer, folder + "\\sorvhelp.exe");
    const StartResult started = StartViewer(viewer);
    ASSERT_TRUE(started.Result.Ok()) << started.Result.Message;
    EXPECT_TRUE(WaitUntil([&] { return !Tools.Read("arguments").empty(); }, 10s));
    EndProcess(started.Pid, 0ms);
    EXPECT_TRUE(WaitUntil([&] { return !ProcessRunning(started.Pid); }, 5s));
}

TEST_F(StartViewerTest, ReportsWhyTheViewerCannotBeExecuted) {
    Tools.Write("not-a-program.exe", "plain text");
    std::filesystem::create_directories(Tools.File("a-folder"));
    for (const std::string& executable :
         {Tools.File("missing.exe"), Tools.File("not-a-program.exe"), Tools.File("a-folder")}) {
        SCOPED_TRACE(executable);
        const StartResult started = StartViewer(executable);
        EXPECT_EQ(started.Result.Outcome, HostOutcome::StartFailed);
        // The system's reason is not compared; some text just has to follow the prefix.
        const std::string prefix = "cannot start the viewer " + executable + ": ";
        EXPECT_EQ(started.Result.Message.rfind(prefix, 0), 0u) << started.Result.Message;
        EXPECT_GT(started.Result.Message.size(), prefix.size());
        EXPECT_FALSE(started.Started);
        EXPECT_EQ(started.Pid, -1);
    }
}
#endif

TEST_F(StartViewerTest, StartsOnlyWhenNoViewerHoldsTheDataFolder) {
    FakeViewerSetup viewer(Tools, Data);

    // The marker file is there for both halves, so the lock alone makes the difference: while it
    // is held a viewer counts as running, and once the block ends and releases it, none does.
    Data.Write("HelpRunning.dat", "");
    {
        int error = 0;
        const std::optional<FileLock> live =
            FileLock::Acquire(Data.File(".HelpViewer.lock"), 0ms, error);
        ASSERT_TRUE(live);
        EXPECT_TRUE(ViewerIsRunning(Data.Path));
        const StartResult skipped = StartViewerIfNeeded(Data.Path);
        EXPECT_TRUE(skipped.Result.Ok()) << skipped.Result.Message;
        EXPECT_FALSE(skipped.Started);
        EXPECT_EQ(skipped.Pid, -1);
    }

    // The marker a killed viewer left is no reason not to start one.
    EXPECT_FALSE(ViewerIsRunning(Data.Path));
    // The call returns once the started viewer holds the data folder, which under Wine can take
    // seconds.
    const StartResult started = StartViewerIfNeeded(Data.Path, 20s);
    ASSERT_TRUE(started.Result.Ok()) << started.Result.Message;
    EXPECT_TRUE(started.Started);
    EXPECT_TRUE(ViewerIsRunning(Data.Path));
    EndProcess(started.Pid, 0ms);
    // One line: the first call started no viewer.
    EXPECT_EQ(Tools.Read("started"), "started\n");
}

TEST_F(StartViewerTest, ReportsAMissingViewerOrDataFolder) {
    {
        // PATH is narrowed to Tools, which holds no viewer, so one installed on the machine is not
        // found there. The message depends on the case: with an override it names the variable and
        // its value, without one the folder searched.
        ScopedVariable viewer("SORVHELP_VIEWER", "no-such-viewer");
        ScopedVariable path("PATH", Tools.Path);
        const StartResult started = StartViewerIfNeeded(Data.Path);
        EXPECT_EQ(started.Result.Outcome, HostOutcome::ViewerNotFound);
        EXPECT_EQ(started.Result.Message,
                  "cannot start the viewer: SORVHELP_VIEWER names no-such-viewer, not found on "
                  "PATH");
    }
    {
        ScopedVariable viewer("SORVHELP_VIEWER", std::nullopt);
        ScopedVariable path("PATH", Tools.Path);
        const StartResult started = StartViewerIfNeeded(Data.Path);
        EXPECT_EQ(started.Result.Outcome, HostOutcome::ViewerNotFound);
        EXPECT_EQ(started.Result.Message, "cannot start the viewer: no " + ViewerName + " beside " +
                                              CurrentViewerSearch().OwnFolder + " nor on PATH");
    }
    const StartResult started = StartViewerIfNeeded("");
    EXPECT_EQ(started.Result.Outcome, HostOutcome::NoDataFolder);
    EXPECT_FALSE(started.Started);
}

TEST_F(StartViewerTest, ConcurrentHostsStartOneViewer) {
    // A viewer that takes a while to hold the data folder, as the real one does while it sets up.
    FakeViewerSetup viewer(Tools, Data, 200ms);
    // Sized before the threads start and not resized after: each thread writes to an element of
    // its own, so no lock is needed, while growth would move the elements away.
    std::vector<StartResult> results(6);
    std::vector<std::thread> hosts;
    for (StartResult& result : results) {
        // The capture refers to the vector's element, not to the loop variable, so it stays valid
        // after the iteration. While the 200 ms delay lasts, the first viewer does not yet show as
        // running; the other hosts have to wait for it instead of starting more, and still report
        // success.
        hosts.emplace_back([&] { result = StartViewerIfNeeded(Data.Path, 5s); });
    }
    for (std::thread& host : hosts) {
        host.join();
    }
    int started = 0;
    for (const StartResult& result : results) {
        EXPECT_TRUE(result.Result.Ok()) << result.Result.Message;
        if (result.Started) {
            ++started;
            EndProcess(result.Pid, 0ms);
        }
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(Tools.Read("started"), "started\n");
}

#ifndef _WIN32
// The start lock is a regular file; what else stands there is removed where it can be, and
// otherwise the failure says what it is.
TEST_F(StartViewerTest, ClearsTheStartLocksPlaceOrSaysWhatIsInTheWay) {
    // This script does not take the data folder, so a start waits out its 500 ms, and a viewer
    // still alive then counts as started. exec keeps the shell's pid for sleep, so ending
    // started.Pid ends the sleeping process itself.
    WriteScript(Tools, "viewer",
                "echo started >> '" + Tools.File("started") + "'\nexec sleep 10\n");
    ScopedVariable viewer("SORVHELP_VIEWER", Tools.File("viewer"));
    const std::string lock = Data.File(".HelpStart.lock");
    struct Row {
        const char* Name;
        std::function<void()> Plant;
        bool Starts;
    };
    const Row rows[] = {
        {"empty folder", [&] { std::filesystem::create_directory(lock); }, true},
        {"named pipe", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); }, true},
        {"dangling link", [&] { std::filesystem::create_symlink(Tools.File("nowhere"), lock); },
         true},
        {"folder with files", [&] { std::filesystem::create_directories(lock + "/inside"); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        std::filesystem::remove_all(lock);
        row.Plant();
        const StartResult started = StartViewerIfNeeded(Data.Path, 500ms);
        EXPECT_EQ(started.Started, row.Starts) << started.Result.Message;
        if (row.Starts) {
            EXPECT_TRUE(started.Result.Ok()) << started.Result.Message;
            // symlink_status does not follow links; status would also accept a link that leads to
            // a regular file.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(lock)));
            EndProcess(started.Pid, 2s);
        } else {
            EXPECT_EQ(started.Result.Outcome, HostOutcome::StartFailed);
            EXPECT_EQ(started.Result.Message,
                      "cannot lock " + lock +
                          ": it is a folder, not a regular file, and cannot be removed");
        }
    }
    // Creating the lock through the dangling link would have made its target appear here.
    EXPECT_FALSE(Tools.Exists("nowhere"));
}

// A viewer that ends before it holds the data folder is a failed start, told at once with its exit
// status and the line it wrote on its start report, whatever the timeout left.
TEST_F(StartViewerTest, AViewerThatEndsFirstIsAFailedStartWithItsStatusAndLine) {
    struct Row {
        const char* Name;
        const char* Script;
        std::string Ended;
    };
    // In the first script the variable holds a descriptor number, so the shell reaches the report
    // pipe through /proc/self/fd. Exit status 0 is a failed start too, as the data folder was not
    // held. $$ is the shell's own pid, so the third viewer dies by signal 9.
    const Row rows[] = {
        {"says why",
         "echo 'sorvhelp: cannot open the display :9' >/proc/self/fd/$SORVHELP_START_REPORT\nexit "
         "1\n",
         "exit status 1: sorvhelp: cannot open the display :9"},
        {"silent", "exit 0\n", "exit status 0"},
        {"killed", "kill -9 $$\n", "signal 9 (Killed)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        WriteScript(Tools, "viewer", row.Script);
        ScopedVariable viewer("SORVHELP_VIEWER", Tools.File("viewer"));
        const auto begun = std::chrono::steady_clock::now();
        const StartResult started = StartViewerIfNeeded(Data.Path, 20s);
        // Far below the 20 s timeout, so the viewer's end itself must be noticed, not the timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 1s);
        EXPECT_FALSE(started.Started);
        EXPECT_EQ(started.Result.Outcome, HostOutcome::StartFailed);
        EXPECT_EQ(started.Result.Message, "the viewer " + Tools.File("viewer") +
                                              " ended before it served the data folder " +
                                              Data.Path + ", with " + row.Ended);
    }
}

// A close waiting while no viewer runs was left by a host that died: the next start withdraws it,
// as the viewer it starts would end on it; any other command stays for that viewer.
TEST_F(StartViewerTest, AStartWithdrawsALeftCloseOnly) {
    // The stand-in takes the first command it finds, then ends.
    FakeViewerSetup viewer(Tools, Data, 100ms);
    // A first number of 2 is a close, with or without more after it, so "2" and "2 7" are
    // withdrawn. "1 2 15 0 0" and "9" must reach the viewer unchanged, though 9 is neither the
    // show nor the close number.
    for (const std::string command : {"2", "2 7", "1 2 15 0 0", "9"}) {
        SCOPED_TRACE(command);
        // Otherwise the command taken in the last row could be read as this row's.
        std::filesystem::remove(Tools.File("taken"));
        Data.Write("CmdHelp.dat", command);
        const StartResult started = StartViewerIfNeeded(Data.Path, 5s);
        if (command.starts_with("2")) {
            ASSERT_TRUE(started.Started) << started.Result.Message;
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(std::filesystem::exists(Data.File("CmdHelp.dat")));
            EXPECT_EQ(Tools.Read("taken"), "");
        } else {
            EXPECT_TRUE(WaitUntil([&] { return Tools.Read("taken") == command; }, 5s));
        }
        // A viewer that took its command may have ended already, so the branch above does not
        // assert this start. Pid is -1 when a start failed, and that must not be passed on as a
        // process to end.
        if (started.Started) {
            EndProcess(started.Pid, 0ms);
        }
    }
}
#endif

TEST_F(StartViewerTest, GivesUpWhenAnotherHostKeepsTheStartLock) {
    int error = 0;
    // The lock is held by this same process, so FileLock has to exclude a second holder within one
    // process too, which classic fcntl record locks would not do. The hosts running as threads in
    // ConcurrentHostsStartOneViewer need the same.
    const std::optional<FileLock> held =
        FileLock::Acquire(Data.File(std::string(StartLockName)), 0ms, error);
    ASSERT_TRUE(held);
    const auto start = std::chrono::steady_clock::now();
    const StartResult started = StartViewerIfNeeded(Data.Path, 200ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(started.Result.Outcome, HostOutcome::StartFailed);
    // The lock's name is spelled out here although it was taken through StartLockName, so a change
    // of that constant shows up. The 200 ms in the text is the timeout passed in.
    EXPECT_EQ(started.Result.Message, "another host kept " + Data.File(".HelpStart.lock") +
                                          " locked for 200 ms while starting the viewer");
    EXPECT_FALSE(started.Started);
}

} // namespace
