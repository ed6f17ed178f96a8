// Self-test of the end-to-end harness against real programs: Xvfb, openbox, xdotool, sh,
// dbus-daemon with the accessibility bus, the loopback site and, when SORVHELP_E2E_PROBE names one,
// a small always-on-top wxWebView program with WM_CLASS class "sorvhelp", whose caption goes from
// "Titre" to "Probe Loaded" once a page has loaded (to "Clicked" by its button "Sonde") and which
// loads its URL arguments one after another, a second apart.
#include "common/process_status.h"
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

namespace {

using namespace e2e;
using SteadyClock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot disturb it. The cast drops
// any fraction: 199.9 ms counts as 199 ms, and a check for at least 200 ms passes only after the
// full time.
Milliseconds ElapsedSince(SteadyClock::time_point start) {
    return std::chrono::duration_cast<Milliseconds>(SteadyClock::now() - start);
}

// A process that has ended may stay a zombie here (pid 1 need not reap orphans); either way it
// no longer runs.
bool ProcessGone(pid_t pid) {
    // An unreadable status counts as gone, so a pid already reaped and one left as a zombie give
    // the same answer. Tests call it directly where the end must already have happened, and poll
    // it with WaitUntil for processes that are not their own children.
    const std::optional<ProcessStatus> status = ReadProcessStatus(pid);
    return !status || status->State == 'Z';
}

// A loopback port held bound but not listening: connecting to it is refused, whatever other tests
// running beside this one bind.
class RefusingPort {
  public:
    // Closed on exec, so that programs started while it is held do not inherit the descriptor and
    // keep the port bound after the destructor has closed it here.
    RefusingPort() : Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // The port field stays zero, which lets the kernel choose a free port; getsockname then
        // reads the choice back into the same structure. The checks run in that order and stop at
        // the first failure, so bind never sees a failed descriptor.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot hold a loopback port");
        Port = ntohs(address.sin_port);
    }
    // Closing the descriptor is what releases the port, so the object must live as long as the
    // refusal is needed.
    ~RefusingPort() { close(Fd); }
    // Not copyable: two objects with one descriptor would close it twice, and the second close
    // could hit an unrelated file opened meanwhile.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    // In host byte order, ready for HttpGet and the URL helpers.
    int Port = 0;

  private:
    int Fd;
};

// The script is a single argument, so the shell does all the splitting and quoting. The other
// options keep their defaults, and callers add a working folder, descriptors or environment before
// starting the process.
ProcessOptions Shell(const std::string& script) {
    ProcessOptions options;
    options.Argv = {"sh", "-c", script};
    return options;
}

// ---------------------------------------------------------------------------------------------
// Small helpers

TEST(WaitUntilTest, ReturnsAsSoonAsThePredicateHolds) {
    // TrueFromCall is the first call of the predicate that answers true; a number far beyond reach
    // stands for never.
    struct Case {
        int TrueFromCall;
        Milliseconds Timeout;
        bool Expected;
    };
    // The zero timeouts fix the edge: the predicate is tried once even with no time to wait, so
    // {1, 0ms} succeeds, and it is not tried a second time, so {2, 0ms} fails. With {4, 1000ms}
    // and a 10 ms step, three failed calls and their pauses take about 30 ms, far below the 500 ms
    // limit checked.
    for (const Case& c : {Case{1, 0ms, true}, Case{1, 1000ms, true}, Case{4, 1000ms, true},
                          Case{1000000, 150ms, false}, Case{2, 0ms, false}}) {
        int calls = 0;
        const auto start = SteadyClock::now();
        // The predicate counts its own calls, which lets the checks below tell how often it was
        // polled and not only what came out.
        const bool result = WaitUntil([&] { return ++calls >= c.TrueFromCall; }, c.Timeout, 10ms);
        const auto elapsed = ElapsedSince(start);
        SCOPED_TRACE(testing::Message() << "true from call " << c.TrueFromCall << ", timeout "
                                        << c.Timeout.count() << " ms");
        EXPECT_EQ(result, c.Expected);
        if (c.Expected) {
            // Exact equality: polling must stop at the first true answer, with no further call to
            // confirm it. That matters for predicates with side effects, such as the one in
            // WaitForEvent, which takes events off a queue.
            EXPECT_EQ(calls, c.TrueFromCall);
            EXPECT_LT(elapsed, 500ms);
        } else {
            EXPECT_GE(elapsed, c.Timeout);
            EXPECT_LT(elapsed, c.Timeout + 300ms);
            // A timeout above zero must lead to repeated polling, at least two calls; with zero a
            // single call is enough.
            EXPECT_GE(calls, c.Timeout > 0ms ? 2 : 1);
        }
    }
}

TEST(FreeTcpPortTest, GivesABindableLoopbackPort) {
    const int first = FreeTcpPort();
    ASSERT_GT(first, 0);
    ASSERT_LT(first, 65536);
    // The socket stays bound until the end of the test, because the second FreeTcpPort call must
    // find the first port taken.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The narrowing to 16 bits loses nothing, since the range was asserted above.
    address.sin_port = htons(static_cast<uint16_t>(first));
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // While the first is held, the next one found is a different port.
    EXPECT_NE(FreeTcpPort(), first);
    close(fd);
}

// In a network of the test's own, nothing the system hands out by itself (a bind to port 0, an
// outgoing connection's local port) can take a port the test was given for a server of its own.
TEST(FreeTcpPortTest, InTheTestsOwnNetworkGivesPortsTheSystemNeverPicks) {
    if (CurrentNetwork() != Network::Own)
        GTEST_SKIP() << "no network of the test's own here";
    // Only the first of the two numbers in the file is read, the low end of the range. If the file
    // cannot be opened or parsed the value is 0, and the assertion stops the test before the
    // comparisons.
    int lowestEphemeral = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> lowestEphemeral;
    ASSERT_GT(lowestEphemeral, 0);
    // All twenty ports are collected before checking, with none of them bound, so a repeat can
    // only be avoided by FreeTcpPort itself and not by the port being in use.
    std::vector<int> given;
    for (int i = 0; i < 20; ++i)
        given.push_back(FreeTcpPort());
    for (const int port : given)
        EXPECT_LT(port, lowestEphemeral);
    // Sorting puts equal ports side by side, which is what adjacent_find needs to notice a repeat.
    std::sort(given.begin(), given.end());
    EXPECT_EQ(std::adjacent_find(given.begin(), given.end()), given.end()) << "a port given twice";
}

// Each test process runs in a network of its own: another suite run on the machine, or any stray
// client, cannot reach the ports it serves (the web site's fixed ones included), nor take them.
TEST(NetworkTest, EachTestProcessHasANetworkOfItsOwn) {
    if (CurrentNetwork() != Network::Own)
        GTEST_SKIP() << "no network namespace can be made here";
    // With an error code the lookup does not throw, and a failure is reported with its message
    // instead.
    std::error_code error;
    // The link's text identifies the namespace: two processes in one network read the same text,
    // so differing texts prove different networks. The starting one must not be empty, or the
    // comparison would pass without proving anything.
    const auto own = std::filesystem::read_symlink("/proc/self/ns/net", error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_FALSE(StartingNetwork().empty());
    EXPECT_NE(own.string(), StartingNetwork());

    // Its only interface is loopback, and it is up.
    std::ifstream devices("/proc/self/net/dev");
    // The table starts with two heading lines that have no colon and are skipped. An interface
    // line is padded on the left: in "    lo: 0" the name starts at 4 and the colon is at 6, so
    // substr(4, 2) gives "lo".
    std::vector<std::string> names;
    for (std::string line; std::getline(devices, line);) {
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            const auto start = line.find_first_not_of(' ');
            names.push_back(line.substr(start, colon - start));
        }
    }
    EXPECT_EQ(names, std::vector<std::string>{"lo"});
    // A fixed port can be bound here even while another test process serves the same number in its
    // own network. The answered request also shows that loopback carries traffic, not merely that
    // it is listed.
    LoopbackSite site(47832);
    EXPECT_TRUE(HttpGet(site.Port(), "/ping"));
}

TEST(FilesTest, WriteThenReadKeepsEveryByte) {
    TempFolder folder;
    // The third text needs its length of 6 spelled out, as it holds a zero byte at which a plain C
    // string would end after one character. The same file is rewritten each round, and going from
    // 10 bytes to 6 also shows that old contents are cut off and not left behind.
    for (const std::string& contents : {std::string(), std::string("1 2 15 3 0"),
                                        std::string("a\0b\r\n\xff", 6), std::string(100000, 'x')}) {
        WriteFile(folder / "CmdHelp.dat", contents);
        EXPECT_EQ(ReadFile(folder / "CmdHelp.dat"), contents);
    }
    // A missing file gives no value, which callers can tell apart from the empty string that an
    // empty file gives in the first round above.
    EXPECT_EQ(ReadFile(folder / "missing.dat"), std::nullopt);
    EXPECT_THROW(WriteFile(folder / "no-such-folder" / "x.dat", "x"), std::runtime_error);
}

TEST(TempFolderTest, IsAPrivateFolderUnderTheTemporaryFolderRemovedWithItsContents) {
    // Declared outside the block, since the path is needed after the folder object is gone.
    std::filesystem::path kept;
    {
        TempFolder folder("harness-self-test-");
        kept = folder.Root();
        EXPECT_EQ(kept.parent_path(), std::filesystem::temp_directory_path());
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // the prefix; the rest of the name is left to TempFolder.
        EXPECT_EQ(kept.filename().string().rfind("harness-self-test-", 0), 0u);
        struct stat info {};
        ASSERT_EQ(stat(kept.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        const auto locked = folder.MakeDir("data/locked");
        WriteFile(locked / "HelpPrefs.dat", "1 2 3 4");
        // With mode 0 the inner folder cannot be listed, and with 0500 nothing can be removed from
        // "data". For an ordinary user the destructor therefore succeeds only if it gives the
        // rights back before deleting; root is not held back by these modes.
        TempFolder::Chmod(locked, 0);
        TempFolder::Chmod(folder / "data", 0500);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempFolderTest, ChownTreeHandsTheWholeTreeToAnotherUser) {
    // Giving files to another user is reserved to root on Linux, so an ordinary run skips the
    // test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const auto nobody = LookUpUser("nobody");
    ASSERT_TRUE(nobody);
    TempFolder folder;
    const auto nested = folder.MakeDir("a/b");
    WriteFile(nested / "f.txt", "x");
    folder.ChownTree(nobody->Uid, nobody->Gid);
    // One path of each kind: the root itself, a folder made only as a parent on the way, the
    // deepest folder and a file in it.
    for (const auto& path : {folder.Root(), folder / "a", nested, nested / "f.txt"}) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_uid, nobody->Uid) << path;
        EXPECT_EQ(info.st_gid, nobody->Gid) << path;
    }
    EXPECT_THROW(TempFolder::Chmod(folder / "missing", 0700), std::system_error);
}

TEST(LookUpUserTest, FindsRealUsersOnly) {
    const auto root = LookUpUser("root");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Uid, 0u);
    // Several tests below rely on this user to drop root's rights, which has meaning only while
    // its id is not 0.
    const auto nobody = LookUpUser("nobody");
    ASSERT_TRUE(nobody);
    EXPECT_NE(nobody->Uid, 0u);
    EXPECT_EQ(LookUpUser("no-such-user-sorvhelp"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Process

TEST(ProcessTest, ReportsHowTheChildEnded) {
    struct Case {
        std::string Script;
        ExitStatus Expected;
    };
    // A child that exits has its code and signal 0; one ended by a signal has code -1 and the
    // signal's number. 255 is the largest code a process can report. In the kill scripts $$ is the
    // shell's own pid, so the shell itself dies from the signal.
    for (const Case& c :
         {Case{"exit 0", {0, 0}}, Case{"exit 3", {3, 0}}, Case{"exit 255", {255, 0}},
          Case{"kill -TERM $$", {-1, SIGTERM}}, Case{"kill -KILL $$", {-1, SIGKILL}}}) {
        Process process(Shell(c.Script));
        const auto status = process.WaitForExit(5s);
        ASSERT_TRUE(status) << c.Script;
        EXPECT_EQ(*status, c.Expected) << c.Script << ": " << Describe(*status);
        EXPECT_FALSE(process.IsRunning());
        // Asking again answers the same without waiting.
        EXPECT_EQ(process.WaitForExit(0ms), status);
    }
}

TEST(ProcessTest, PassesArgvAndEnvironmentAndWritesOutputToTheGivenFile) {
    TempFolder folder;
    // Set in the test's own environment because that is what the child starts from. Both are
    // removed right after the run, so that later tests in this process do not inherit them.
    setenv("HARNESS_INHERITED", "from-parent", 1);
    setenv("HARNESS_REMOVED", "should-vanish", 1);
    ProcessOptions options;
    // After "sh -c script" the next word becomes $0 and the one after it $1, so "zero" and "one
    // two" arrive there, the latter as one word despite its space. ${HARNESS_REMOVED-unset} prints
    // "unset" only when the variable does not exist at all; one that was merely emptied would
    // print nothing.
    options.Argv = {"sh", "-c",
                    R"sh(printf '%s|%s|%s|%s|%s|%s\n' "$0" "$1" "$HARNESS_ADDED" )sh"
                    R"sh("$HARNESS_INHERITED" "${HARNESS_REMOVED-unset}" "$(pwd)"; echo err >&2)sh",
                    "zero", "one two"};
    // The second entry has the name of a variable set above, so it checks that a value given here
    // wins over the inherited one.
    options.Environment = {{"HARNESS_ADDED", "é ü"}, {"HARNESS_INHERITED", "overridden"}};
    options.UnsetEnvironment = {"HARNESS_REMOVED"};
    options.WorkingDirectory = folder.MakeDir("work");
    options.OutputFile = folder / "out.txt";
    const ExitStatus status = RunToEnd(options, 5s);
    unsetenv("HARNESS_INHERITED");
    unsetenv("HARNESS_REMOVED");
    EXPECT_EQ(status, (ExitStatus{0, 0}));
    // The final "err" line was written to standard error, so both streams must end up in the one
    // file, in the order written.
    EXPECT_EQ(ReadFile(folder / "out.txt"),
              "zero|one two|é ü|overridden|unset|" + (folder / "work").string() + "\nerr\n");
}

TEST(ProcessTest, ChildRunsInItsOwnProcessGroup) {
    Process process(Shell("sleep 30"));
    // The child leads its own group, its group id being its pid. That lets a signal to the group
    // reach the child and its descendants without hitting the test process.
    EXPECT_EQ(getpgid(process.Pid()), process.Pid());
    EXPECT_NE(getpgid(process.Pid()), getpgrp());
}

TEST(ProcessTest, WaitForExitGivesNothingWhileTheChildRuns) {
    Process process(Shell("sleep 30"));
    const auto start = SteadyClock::now();
    // The wait must use up its whole timeout and leave the child alone: nothing is returned, and
    // the process is still running afterwards. The destructor then ends the sleep long before its
    // 30 seconds.
    EXPECT_EQ(process.WaitForExit(200ms), std::nullopt);
    EXPECT_GE(ElapsedSince(start), 200ms);
    EXPECT_TRUE(process.IsRunning());
}

TEST(ProcessTest, KillEndsTheWholeGroupAndEscalatesWhenTermIsIgnored) {
    struct Case {
        std::string Script;
        int ExpectedSignal;
        Milliseconds AtLeast;
    };
    TempFolder folder;
    // In the first script the shell dies at once from TERM. In the second it ignores TERM, and the
    // sleep it starts inherits that, so both last through the 300 ms of grace and end only by
    // KILL.
    for (const Case& c :
         {Case{"sleep 30 & echo $! > child.pid; wait", SIGTERM, 0ms},
          Case{"trap '' TERM; sleep 30 & echo $! > child.pid; wait; wait", SIGKILL, 300ms}}) {
        // Without this the second round could read the pid left by the first and look at a process
        // that is long gone.
        std::filesystem::remove(folder / "child.pid");
        ProcessOptions options = Shell(c.Script);
        options.WorkingDirectory = folder.Root();
        Process process(options);
        // The shell creates the file before writing to it, so its existence is not enough. Waiting
        // for the newline ensures the whole number is there: "12" from a half-written "1234" would
        // not be accepted.
        ASSERT_TRUE(WaitUntil(
            [&] { return ReadFile(folder / "child.pid").value_or("").ends_with('\n'); }, 5s));
        const pid_t grandchild = std::stoi(*ReadFile(folder / "child.pid"));
        // The grandchild must be alive beforehand, or finding it gone later would prove nothing
        // about Kill.
        ASSERT_FALSE(ProcessGone(grandchild));
        const auto start = SteadyClock::now();
        const ExitStatus status = process.Kill(300ms);
        const auto elapsed = ElapsedSince(start);
        SCOPED_TRACE(c.Script);
        EXPECT_EQ(status.Signal, c.ExpectedSignal) << Describe(status);
        EXPECT_GE(elapsed, c.AtLeast);
        EXPECT_LT(elapsed, 3s);
        // The grandchild is not this process's child, so Kill can wait for the shell but not reap
        // the sleep. Its end is therefore polled for, unlike the child's state checked next.
        EXPECT_TRUE(WaitUntil([&] { return ProcessGone(grandchild); }, 2s));
        EXPECT_FALSE(process.IsRunning());
        // A second Kill has nothing left to signal and must give back the recorded status.
        EXPECT_EQ(process.Kill(), status);
    }
}

TEST(ProcessTest, LeftoversOfTheGroupEndWithTheChild) {
    TempFolder folder;
    // The shell does not wait for its background sleep: it exits with 0 at once and leaves the
    // sleep running in its group. WaitForExit must then end what remains.
    ProcessOptions options = Shell("sleep 30 & echo $! > child.pid");
    options.WorkingDirectory = folder.Root();
    Process process(options);
    ASSERT_EQ(process.WaitForExit(5s), (ExitStatus{0, 0}));
    // No polling is needed here: the shell wrote the pid before it exited, and its exit has
    // already been seen.
    const auto text = ReadFile(folder / "child.pid");
    ASSERT_TRUE(text);
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(std::stoi(*text)); }, 2s));
}

TEST(ProcessTest, DestructorKillsARunningChild) {
    pid_t pid = -1;
    {
        Process process(Shell("sleep 30"));
        pid = process.Pid();
        ASSERT_FALSE(ProcessGone(pid));
    }
    // Checked without waiting: when the destructor returns, the child must already have ended, so
    // that nothing outlives the scope that started it.
    EXPECT_TRUE(ProcessGone(pid));
}

TEST(ProcessTest, MovedProcessIsOwnedOnce) {
    Process first(Shell("sleep 30"));
    const pid_t pid = first.Pid();
    // After the move only the second object may signal or reap the child. If the first still held
    // the pid, its destructor would act on a process it no longer owns.
    Process second = std::move(first);
    EXPECT_FALSE(first.IsStarted());
    EXPECT_EQ(second.Pid(), pid);
    EXPECT_TRUE(second.IsRunning());
    // Assigning over a running process must end the old child first, as no object would be left to
    // do it. Its end is checked directly on the next line, then the new child's exit code shows
    // that the assignment took hold.
    second = Process(Shell("exit 4"));
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_EQ(second.WaitForExit(5s), (ExitStatus{4, 0}));
}

TEST(ProcessTest, FailuresToStartAreThrown) {
    TempFolder folder;
    WriteFile(folder / "not-executable", "#!/bin/sh\n");
    // Four ways to fail: no arguments at all, a program not found on the path, a file without the
    // execute permission, and a working folder that does not exist. Each must surface as an
    // exception from the constructor and not as a child that exits with some code. The list is
    // built in a lambda so that it can be const.
    const std::vector<ProcessOptions> failing = [&] {
        std::vector<ProcessOptions> list(4);
        list[0].Argv = {};
        list[1].Argv = {"no-such-program-sorvhelp"};
        list[2].Argv = {(folder / "not-executable").string()};
        list[3].Argv = {"true"};
        list[3].WorkingDirectory = folder / "missing";
        return list;
    }();
    for (const auto& options : failing)
        EXPECT_THROW(Process{options}, std::runtime_error)
            << (options.Argv.empty() ? "(empty)" : options.Argv[0]);
}

TEST(ProcessTest, InheritedDescriptorStaysOpenInTheChild) {
    int fds[2];
    // Both ends are closed on exec by default, so the child can write to the pipe only if the
    // process helper keeps the listed descriptor open for it.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // The script names the descriptor by its number here, so the child must have it under the same
    // number.
    ProcessOptions options = Shell("echo ready >&" + std::to_string(fds[1]));
    options.InheritedFds = {fds[1]};
    EXPECT_EQ(RunToEnd(options, 5s), (ExitStatus{0, 0}));
    // The test's own write end is closed before reading, so that a child that wrote nothing would
    // show as end of file instead of blocking the read for good.
    close(fds[1]);
    char buffer[16] = {};
    // "ready" and its newline make 6 bytes. The buffer started out zeroed, so the text is
    // terminated for the comparison that follows.
    EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "ready\n");
    close(fds[0]);

    // Without being listed, the same descriptor is closed on exec.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    EXPECT_NE(RunToEnd(Shell("echo ready >&" + std::to_string(fds[1])), 5s), (ExitStatus{0, 0}));
    close(fds[0]);
    close(fds[1]);
}

TEST(ProcessTest, RunsAsAnotherUserWithItsOwnHome) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const auto nobody = LookUpUser("nobody");
    ASSERT_TRUE(nobody);
    TempFolder folder;
    const auto home = folder.MakeDir("home");
    // Called after the home folder is made, so that the folder belongs to the new user too;
    // otherwise creating "mine" would fail.
    folder.ChownTree(nobody->Uid, nobody->Gid);
    // The id -G part lists all groups, and the expected text has just one there, so root's
    // supplementary groups must have been dropped along with its user and group ids. The last
    // command decides the script's exit code.
    ProcessOptions options =
        Shell("echo $(id -u) $(id -g) $(id -G) $HOME; touch \"$HOME/mine\"; touch /root/denied");
    options.Uid = nobody->Uid;
    options.Gid = nobody->Gid;
    options.Home = home;
    options.Environment["HOME"] = "/loses-to-Home";
    options.OutputFile = folder / "out.txt";
    const ExitStatus status = RunToEnd(options, 5s);
    // The last touch fails: the child really lost root's rights.
    EXPECT_EQ(status, (ExitStatus{1, 0}));
    const auto output = ReadFile(folder / "out.txt");
    ASSERT_TRUE(output);
    const std::string ids = std::to_string(nobody->Uid) + " " + std::to_string(nobody->Gid) + " " +
                            std::to_string(nobody->Gid) + " " + home.string() + "\n";
    // Only the first line is compared, because the failed touch writes its error message, whose
    // wording is not fixed, to the same file.
    EXPECT_EQ(output->substr(0, output->find('\n') + 1), ids);
    struct stat info {};
    ASSERT_EQ(stat((home / "mine").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody->Uid);
}

// ---------------------------------------------------------------------------------------------
// Virtual display

TEST(VirtualDisplayTest, StartsXvfbWithTheRequestedScreenAndStopsIt) {
    struct Case {
        int Width;
        int Height;
    };
    for (const Case& c : {Case{800, 600}, Case{1024, 768}, Case{640, 480}}) {
        // These outlive the display on purpose: the name, the pid and the socket's data are
        // compared with what is left after it has stopped.
        std::string name;
        pid_t server = -1;
        struct stat socket {};
        {
            DisplayOptions options;
            options.Width = c.Width;
            options.Height = c.Height;
            options.WindowManager = false;
            VirtualDisplay display(options);
            name = display.Name();
            server = display.ServerPid();
            EXPECT_TRUE(std::regex_match(name, std::regex(":[0-9]+"))) << name;
            EXPECT_EQ(display.Environment().at("DISPLAY"), name);
            EXPECT_EQ(display.X().ScreenSize(), std::pair(c.Width, c.Height));
            EXPECT_FALSE(display.HasWindowManager());
            EXPECT_FALSE(display.X().HasWindowManager());
            // The socket file carries the display number without its colon: ":99" becomes
            // "/tmp/.X11-unix/X99".
            ASSERT_EQ(stat(("/tmp/.X11-unix/X" + name.substr(1)).c_str(), &socket), 0);
            EXPECT_TRUE(S_ISSOCK(socket.st_mode));
        }
        EXPECT_TRUE(ProcessGone(server));
        // A test running beside this one may start its own server on the number just freed, so
        // only this server's socket must be gone.
        struct stat after {};
        const bool present = stat(("/tmp/.X11-unix/X" + name.substr(1)).c_str(), &after) == 0;
        // An inode number can be given out again once a file is deleted, so the change time is
        // compared as well. Only if inode, seconds and nanoseconds all match is it still this
        // server's socket.
        EXPECT_FALSE(present && after.st_ino == socket.st_ino &&
                     after.st_ctim.tv_nsec == socket.st_ctim.tv_nsec &&
                     after.st_ctim.tv_sec == socket.st_ctim.tv_sec)
            << name;
    }
}

TEST(VirtualDisplayTest, OpenboxRunsAndTwoDisplaysGetDistinctNumbers) {
    // Held by pointer so that it can be stopped in the middle of the test while the second keeps
    // running.
    auto first = std::make_unique<VirtualDisplay>();
    VirtualDisplay second;
    EXPECT_NE(first->Name(), second.Name());
    for (VirtualDisplay* display : {first.get(), &second}) {
        // Two separate answers: what the display object reports of the manager it started, and
        // what can be seen over X itself.
        EXPECT_TRUE(display->HasWindowManager());
        EXPECT_TRUE(display->X().HasWindowManager());
        EXPECT_EQ(display->X().WindowManagerName(), "Openbox");
    }
    // The pids are taken before the reset, since nothing remains to ask for them afterwards.
    const pid_t manager = first->WindowManagerPid();
    const pid_t server = first->ServerPid();
    first.reset();
    EXPECT_TRUE(ProcessGone(manager));
    EXPECT_TRUE(ProcessGone(server));
    // The other display is untouched by the first one's stop.
    EXPECT_TRUE(second.X().HasWindowManager());
}

// ---------------------------------------------------------------------------------------------
// X11 queries and actions on windows made here with Xlib

// A top-level window made with Xlib on its own connection, standing in for a program's window.
class TestWindow {
  public:
    // The setters return the object itself, so a test chains just what differs from the defaults,
    // as in O().At(60, 70, 300, 200). The temporary lasts until the window's constructor has
    // returned, and the constructor keeps no reference to it.
    struct Options {
        std::string Instance = "sorvhelp";
        std::string Class = "SorvHelp";
        // With no value the property is not set at all, which differs from an empty caption; the
        // same goes for LegacyName, which is stored as WM_NAME.
        std::optional<std::string> NetName = "Titre";
        std::optional<std::string> LegacyName;
        int Left = 100;
        int Top = 80;
        int Width = 320;
        int Height = 240;
        bool KeepAbove = false;
        bool Map = true;

        Options& Classed(std::string instance, std::string className) {
            Instance = std::move(instance);
            Class = std::move(className);
            return *this;
        }
        Options& Named(std::optional<std::string> netName, std::optional<std::string> legacyName) {
            NetName = std::move(netName);
            LegacyName = std::move(legacyName);
            return *this;
        }
        Options& At(int left, int top, int width, int height) {
            Left = left;
            Top = top;
            Width = width;
            Height = height;
            return *this;
        }
        Options& StayingOnTop() {
            KeepAbove = true;
            return *this;
        }
        Options& Unmapped() {
            Map = false;
            return *this;
        }
    };
    using O = Options;

    TestWindow(const std::string& displayName, const Options& options) {
        // Each window has its own connection to the server, as a separate program would, so the
        // session under test sees it only through the server.
        Connection = XOpenDisplay(displayName.c_str());
        if (!Connection)
            throw std::runtime_error("cannot open " + displayName);
        const int screen = DefaultScreen(Connection);
        Id = XCreateSimpleWindow(Connection, RootWindow(Connection, screen), options.Left,
                                 options.Top, static_cast<unsigned>(options.Width),
                                 static_cast<unsigned>(options.Height), 0,
                                 BlackPixel(Connection, screen), WhitePixel(Connection, screen));
        // The server delivers button and structure events only to clients that ask for them, so
        // this must precede any click a test waits for.
        XSelectInput(Connection, Id, StructureNotifyMask | ButtonPressMask | PropertyChangeMask);
        // The casts are needed because the Xlib structure has plain char pointers; XSetClassHint
        // only reads the text.
        XClassHint hint{const_cast<char*>(options.Instance.c_str()),
                        const_cast<char*>(options.Class.c_str())};
        XSetClassHint(Connection, Id, &hint);
        XSizeHints size{};
        // Marks position and size as chosen by the program, which tells a window manager where the
        // window would like to be instead of leaving the placing entirely to it.
        size.flags = PPosition | PSize;
        size.x = options.Left;
        size.y = options.Top;
        size.width = options.Width;
        size.height = options.Height;
        XSetWMNormalHints(Connection, Id, &size);
        if (options.NetName)
            SetNetName(*options.NetName);
        if (options.LegacyName)
            XStoreName(Connection, Id, options.LegacyName->c_str());
        ::Atom deleteWindow = XInternAtom(Connection, "WM_DELETE_WINDOW", False);
        // Announces that the window understands the close message. A window manager then sends
        // WM_DELETE_WINDOW, which the close test waits for, instead of cutting the connection.
        XSetWMProtocols(Connection, Id, &deleteWindow, 1);
        // Xlib takes properties of format 32 as an array of long, even where long has 64 bits.
        // Passing the address of a pid_t would make it read past the variable.
        const long pid = getpid();
        XChangeProperty(Connection, Id, XInternAtom(Connection, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        // Set directly on the window because it is not mapped yet: a window manager reads this
        // initial state when it takes the window over. For a mapped window the state would have to
        // be requested by message.
        if (options.KeepAbove) {
            const ::Atom above = XInternAtom(Connection, "_NET_WM_STATE_ABOVE", False);
            XChangeProperty(Connection, Id, XInternAtom(Connection, "_NET_WM_STATE", False),
                            XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&above), 1);
        }
        // Mapping comes after all the properties, so that whoever reacts to the window's
        // appearance finds its class, caption, pid and state already in place.
        if (options.Map)
            XMapWindow(Connection, Id);
        // Waits until the server has handled everything sent so far, so that when the constructor
        // returns other connections can see the window and its properties.
        XSync(Connection, False);
    }
    ~TestWindow() {
        XDestroyWindow(Connection, Id);
        XCloseDisplay(Connection);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    WindowId Window() const { return Id; }
    // The length passed is in bytes, not characters, as the property is UTF-8 in units of 8 bits.
    // The flush is needed because Xlib buffers requests and the test may make no further call on
    // this connection.
    void SetNetName(const std::string& name) {
        XChangeProperty(Connection, Id, XInternAtom(Connection, "_NET_WM_NAME", False),
                        XInternAtom(Connection, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(name.data()),
                        static_cast<int>(name.size()));
        XFlush(Connection);
    }
    void Unmap() {
        XUnmapWindow(Connection, Id);
        XSync(Connection, False);
    }
    // The first event of this type (read in order, others dropped) within timeout.
    std::optional<XEvent> WaitForEvent(int type, Milliseconds timeout) {
        std::optional<XEvent> found;
        WaitUntil(
            [&] {
                // XPending is asked first because XNextEvent would block on an empty queue and
                // defeat the timeout. The loop stops at the first match, so later events stay
                // queued for the next call; that is how the click test reads one press per click.
                while (!found && XPending(Connection) > 0) {
                    XEvent event;
                    XNextEvent(Connection, &event);
                    if (event.type == type)
                        found = event;
                }
                return found.has_value();
            },
            timeout, 10ms);
        return found;
    }
    ::Atom Intern(const char* name) { return XInternAtom(Connection, name, False); }

  private:
    Display* Connection = nullptr;
    ::Window Id = 0;
};

// Each X test runs once under openbox and once with no window manager at all.
class XSessionTest : public testing::TestWithParam<bool> {
  protected:
    // Options is static, so it can be called while the fixture is still being built. Each test
    // gets a fixture of its own and with it a fresh display, so windows never carry over from one
    // test to the next.
    XSessionTest() : Screen(Options(GetParam())) {}
    static DisplayOptions Options(bool windowManager) {
        DisplayOptions options;
        options.WindowManager = windowManager;
        return options;
    }
    XSession& X() { return Screen.X(); }
    bool WithWindowManager() const { return GetParam(); }
    VirtualDisplay Screen;
};

// The generator puts a readable word in the test names in place of an index, as in
// "Screens/XSessionTest.WaitForCaptionFollowsAChange/WithOpenbox".
INSTANTIATE_TEST_SUITE_P(Screens, XSessionTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithOpenbox" : "WithoutWindowManager";
                         });

TEST_P(XSessionTest, FindsMappedWindowsByEitherClassPartIgnoringCase) {
    // Four windows for the query: one that matches in both parts, one that matches in neither, one
    // that matches but is not mapped, and one that matches by its instance alone and in capitals.
    // Two of them count for "sorvhelp".
    TestWindow viewer(Screen.Name(), TestWindow::O());
    TestWindow other(Screen.Name(), TestWindow::O().Classed("editor", "Editor"));
    TestWindow hidden(Screen.Name(), TestWindow::O().Unmapped());
    TestWindow byInstance(Screen.Name(), TestWindow::O().Classed("SORVHELP", "Other"));
    ASSERT_TRUE(X().WaitForWindowCount("sorvhelp", 2, 5s));

    struct Case {
        std::string Query;
        std::vector<WindowId> Expected;
    };
    // "Sorv" and "sorvhelpx" must find nothing, as a class part has to match as a whole, and an
    // empty query does not mean every window. "other" finds the fourth window by its class,
    // although its instance is a different word.
    for (const Case& c : {Case{"sorvhelp", {viewer.Window(), byInstance.Window()}},
                          Case{"SorvHelp", {viewer.Window(), byInstance.Window()}},
                          Case{"SORVHELP", {viewer.Window(), byInstance.Window()}},
                          Case{"other", {byInstance.Window()}}, Case{"editor", {other.Window()}},
                          Case{"Sorv", {}}, Case{"sorvhelpx", {}}, Case{"", {}}}) {
        // Both lists are sorted because the order in which windows are found is not what is tested
        // here.
        auto found = X().FindWindows(c.Query);
        std::sort(found.begin(), found.end());
        auto expected = c.Expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.Query;
    }
    EXPECT_EQ(X().WmClass(viewer.Window()),
              std::pair(std::string("sorvhelp"), std::string("SorvHelp")));
    EXPECT_EQ(X().WindowPid(viewer.Window()), getpid());
    // All the windows here belong to the test process, so filtering by its pid leaves the first
    // match in place; the next line uses a pid that none of them carries and must time out.
    EXPECT_EQ(X().WaitForWindowOfPid("SorvHelp", getpid(), 1s), X().FindWindows("SorvHelp")[0]);
    EXPECT_EQ(X().WaitForWindowOfPid("SorvHelp", getpid() + 1, 200ms), std::nullopt);
}

TEST_P(XSessionTest, WaitForWindowSeesAWindowMappedLaterAndTimesOut) {
    TestWindow late(Screen.Name(), TestWindow::O().Unmapped());
    EXPECT_EQ(X().WaitForWindow("SorvHelp", 200ms), std::nullopt);
    ASSERT_TRUE(X().WaitForWindowCount("SorvHelp", 0, 0ms));
    // The window is mapped from another process after a pause, while WaitForWindow is already
    // polling in this one, so the wait really has to notice a change.
    ProcessOptions mapLater =
        Shell("sleep 0.3; xdotool windowmap " + std::to_string(late.Window()));
    mapLater.Environment = Screen.Environment();
    Process mapper(mapLater);
    const auto start = SteadyClock::now();
    EXPECT_EQ(X().WaitForWindow("SorvHelp", 5s), late.Window());
    // The limit is below the 300 ms of the script because the clock is started only after the
    // mapper has been launched.
    EXPECT_GE(ElapsedSince(start), 250ms);
    late.Unmap();
    EXPECT_TRUE(X().WaitForGone(late.Window(), 2s));
    EXPECT_TRUE(X().FindWindows("SorvHelp").empty());
}

TEST_P(XSessionTest, ReadsCaptionsInUtf8FromEitherProperty) {
    struct Case {
        std::optional<std::string> NetName;
        std::optional<std::string> LegacyName;
        std::optional<std::string> Expected;
    };
    // The modern property wins when both are set, the older one serves when it is alone, and with
    // neither there is no caption. The older text is Latin-1, so its byte E9 must come back as the
    // two UTF-8 bytes of "é". That literal is split because the "d" after \xe9 would be read as
    // another hex digit.
    for (const Case& c : {Case{"Sorvanta Help", std::nullopt, "Sorvanta Help"},
                          Case{"Aide Sorvanta – é", "ignored", "Aide Sorvanta – é"},
                          Case{std::nullopt, "Titre", "Titre"},
                          Case{std::nullopt,
                               "Proc\xe9"
                               "dure",
                               "Procédure"},
                          Case{std::nullopt, std::nullopt, std::nullopt}}) {
        TestWindow window(Screen.Name(), TestWindow::O().Named(c.NetName, c.LegacyName));
        ASSERT_TRUE(X().WaitForWindow("SorvHelp", 5s));
        EXPECT_EQ(X().Caption(window.Window()), c.Expected);
        // The window must be out of the search before the next round, or WaitForWindow there could
        // be satisfied by this one while the new window is not yet found.
        window.Unmap();
        ASSERT_TRUE(X().WaitForWindowCount("SorvHelp", 0, 2s));
    }
}

TEST_P(XSessionTest, WaitForCaptionFollowsAChange) {
    TestWindow window(Screen.Name(), TestWindow::O().Named("Titre", std::nullopt));
    ASSERT_TRUE(X().WaitForWindow("SorvHelp", 5s));
    // The caption must be absent first, so that the success below can only come from the change.
    EXPECT_FALSE(X().WaitForCaption(window.Window(), "Aide Sorvanta", 150ms));
    window.SetNetName("Aide Sorvanta");
    EXPECT_TRUE(X().WaitForCaption(window.Window(), "Aide Sorvanta", 2s));
    EXPECT_EQ(X().Caption(window.Window()), "Aide Sorvanta");
}

TEST_P(XSessionTest, OuterBoundsAddTheFrameToTheClientArea) {
    TestWindow window(Screen.Name(), TestWindow::O().At(120, 90, 300, 200));
    ASSERT_TRUE(X().WaitForWindow("SorvHelp", 5s));
    const FrameExtents extents = X().Extents(window.Window());
    if (WithWindowManager()) {
        // A window manager adds its frame some time after the window is mapped, so the extents
        // read before may still be zero. They are read again below for the calculation.
        ASSERT_TRUE(WaitUntil([&] { return X().Extents(window.Window()) != FrameExtents{}; }, 2s));
    } else {
        EXPECT_EQ(extents, FrameExtents{});
    }
    const FrameExtents frame = X().Extents(window.Window());
    const auto client = X().ClientBounds(window.Window());
    const auto outer = X().OuterBounds(window.Window());
    ASSERT_TRUE(client && outer);
    EXPECT_EQ(client->Width, 300);
    EXPECT_EQ(client->Height, 200);
    // With, say, a frame of 1 left, 1 right, 20 top and 5 bottom around a client area at 120,110,
    // the outer bounds start at 119,90 and measure 302 by 225.
    EXPECT_EQ(*outer, (Bounds{client->Left - frame.Left, client->Top - frame.Top,
                              300 + frame.Left + frame.Right, 200 + frame.Top + frame.Bottom}));
    if (!WithWindowManager()) {
        EXPECT_EQ(*client, (Bounds{120, 90, 300, 200}));
    }
}

TEST_P(XSessionTest, TellsWhetherAWindowStaysAbove) {
    TestWindow above(Screen.Name(), TestWindow::O().Classed("above", "Above").StayingOnTop());
    TestWindow plain(Screen.Name(), TestWindow::O().Classed("plain", "Plain"));
    ASSERT_TRUE(X().WaitForWindow("above", 5s));
    ASSERT_TRUE(X().WaitForWindow("plain", 5s));
    // Polled because a window manager may rewrite the state while it takes the window over; the
    // plain window is checked afterwards to show that the answer is not simply true for all.
    EXPECT_TRUE(WaitUntil([&] { return X().IsAbove(above.Window()); }, 2s));
    EXPECT_FALSE(X().IsAbove(plain.Window()));
    if (WithWindowManager()) {
        // Openbox publishes the state it applied, not only what the client asked for.
        const auto states = X().WmStates(above.Window());
        EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end());
    }
}

TEST_P(XSessionTest, MoveKeepsTheSizeAndResizeKeepsTheCorner) {
    TestWindow window(Screen.Name(), TestWindow::O().At(50, 40, 300, 200));
    ASSERT_TRUE(X().WaitForWindow("SorvHelp", 5s));
    if (WithWindowManager()) {
        // The frame has to be there before the starting bounds are read, or they would lack it and
        // every expected size after the first move would be wrong.
        ASSERT_TRUE(WaitUntil([&] { return X().Extents(window.Window()) != FrameExtents{}; }, 2s));
    }
    const auto before = X().OuterBounds(window.Window());
    ASSERT_TRUE(before);

    // A and B are the new left and top for a move, and the new width and height for a resize.
    struct Step {
        bool Move;
        int A;
        int B;
    };
    // Carries over from step to step, so each change is also checked for what it must leave alone.
    // After the five steps the outer bounds are 333,222 with a size of 250 by 180: the corner from
    // the last move, the size from the last resize.
    Bounds expected = *before;
    for (const Step& step : {Step{true, 200, 150}, Step{false, 400, 250}, Step{true, 0, 0},
                             Step{false, 250, 180}, Step{true, 333, 222}}) {
        if (step.Move) {
            X().MoveTo(window.Window(), step.A, step.B);
            expected.Left = step.A;
            expected.Top = step.B;
        } else {
            X().ResizeTo(window.Window(), step.A, step.B);
            expected.Width = step.A;
            expected.Height = step.B;
        }
        EXPECT_TRUE(X().WaitForBounds(window.Window(), expected, 3s))
            << (step.Move ? "move" : "resize") << " to " << step.A << "," << step.B << ": wanted "
            << expected << ", got " << X().OuterBounds(window.Window()).value_or(Bounds{});
    }
    EXPECT_TRUE(X().WaitForBounds(
        window.Window(), [](const Bounds& b) { return b.Left == 333 && b.Width == 250; }, 1s));
    // A condition that never comes true must end in false at the timeout; left is 333 by now.
    EXPECT_FALSE(X().WaitForBounds(
        window.Window(), [](const Bounds& b) { return b.Left == 334; }, 100ms));
}

TEST_P(XSessionTest, ClickArrivesAtThePointInsideTheWindow) {
    TestWindow window(Screen.Name(), TestWindow::O().At(60, 70, 300, 200));
    ASSERT_TRUE(X().WaitForWindow("SorvHelp", 5s));
    struct Point {
        int X;
        int Y;
    };
    // The last point is the bottom right pixel of a 300 by 200 window, as coordinates start at 0.
    // The event's x and y are relative to the window, so they must equal the point given, wherever
    // the window and its frame are on the screen.
    for (const Point& point : {Point{10, 20}, Point{150, 100}, Point{299, 199}}) {
        X().Click(window.Window(), point.X, point.Y);
        const auto event = window.WaitForEvent(ButtonPress, 2s);
        ASSERT_TRUE(event) << point.X << "," << point.Y;
        EXPECT_EQ(event->xbutton.button, 1u);
        EXPECT_EQ(event->xbutton.x, point.X);
        EXPECT_EQ(event->xbutton.y, point.Y);
    }
}

TEST_P(XSessionTest, CloseRequestReachesTheProgramThroughTheWindowManager) {
    TestWindow window(Screen.Name(), TestWindow::O());
    ASSERT_TRUE(X().WaitForWindow("SorvHelp", 5s));
    X().RequestClose(window.Window());
    // Without a window manager nothing should come, and the whole timeout is spent waiting, so it
    // is kept short.
    const auto event = window.WaitForEvent(ClientMessage, WithWindowManager() ? 2s : 300ms);
    if (!WithWindowManager()) {
        // Nobody turns the request into WM_DELETE_WINDOW without a window manager.
        EXPECT_FALSE(event);
        return;
    }
    ASSERT_TRUE(event);
    // A close request comes as a WM_PROTOCOLS message with the actual protocol in its first data
    // item. Atoms are numbered by the server, so the numbers interned on this connection can be
    // compared with those in the message.
    EXPECT_EQ(event->xclient.message_type, window.Intern("WM_PROTOCOLS"));
    EXPECT_EQ(static_cast<::Atom>(event->xclient.data.l[0]), window.Intern("WM_DELETE_WINDOW"));
}

TEST_P(XSessionTest, QueriesOnAVanishedWindowAnswerNothing) {
    // Keeps the id after the window is destroyed, which is the situation of a caller whose program
    // closes between two queries.
    WindowId gone = 0;
    {
        TestWindow window(Screen.Name(), TestWindow::O().Named("x", "x"));
        ASSERT_TRUE(X().WaitForWindow("SorvHelp", 5s));
        gone = window.Window();
    }
    ASSERT_TRUE(X().WaitForGone(gone, 2s));
    EXPECT_FALSE(X().Exists(gone));
    EXPECT_FALSE(X().IsMapped(gone));
    EXPECT_EQ(X().Caption(gone), std::nullopt);
    EXPECT_EQ(X().WmClass(gone), std::nullopt);
    EXPECT_EQ(X().ClientBounds(gone), std::nullopt);
    EXPECT_EQ(X().OuterBounds(gone), std::nullopt);
    EXPECT_EQ(X().WindowPid(gone), std::nullopt);
    EXPECT_FALSE(X().IsAbove(gone));
    // Actions have no answer to check; reaching the next line is the test. Xlib's default error
    // handler ends the whole process on a bad window, so the session must deal with that error
    // itself.
    X().MoveTo(gone, 1, 1);
    X().RequestClose(gone);
    EXPECT_TRUE(X().FindWindows("SorvHelp").empty());
}

// ---------------------------------------------------------------------------------------------
// HTTP: client, loopback site, HTML entities, the inspector's page list

TEST(HtmlEntitiesTest, DecodesTheCommonEntitiesAndLeavesTheRest) {
    struct Case {
        std::string Text;
        std::string Expected;
    };
    // Decoding goes over the text once: "&amp;amp;" becomes "&amp;" and not "&". Decimal and
    // hexadecimal numbers with either x are accepted, but anything without a closing semicolon,
    // with an unknown name or stray letters stays as it is. So do code point 0 and 110000 hex, one
    // past the last that Unicode has.
    for (const Case& c :
         {Case{"plain", "plain"}, Case{"a&amp;b", "a&b"},
          Case{"&lt;&gt;&quot;&apos;&#39;", "<>\"''"}, Case{"&#233;&#xE9;&#XE9;", "ééé"},
          Case{"&#x1F600;", "\xF0\x9F\x98\x80"}, Case{"?x=1&y=2", "?x=1&y=2"}, Case{"&amp", "&amp"},
          Case{"&unknown;", "&unknown;"}, Case{"&#;&#x;&#12a;", "&#;&#x;&#12a;"},
          Case{"&#0;", "&#0;"}, Case{"&#x110000;", "&#x110000;"}, Case{"&amp;amp;", "&amp;"},
          Case{"", ""}}) {
        EXPECT_EQ(DecodeHtmlEntities(c.Text), c.Expected) << c.Text;
    }
    // Escaping and then decoding must give back the original, including text that already holds an
    // ampersand or a percent escape.
    for (const std::string& text :
         std::vector<std::string>{"", "a<b>&\"c'", "file:///tmp/a%20b/x.htm#L003"})
        EXPECT_EQ(DecodeHtmlEntities(EscapeHtml(text)), text);
}

TEST(HttpGetTest, NothingWhenNobodyListens) {
    const auto start = SteadyClock::now();
    const RefusingPort refusing;
    EXPECT_EQ(HttpGet(refusing.Port, "/", 1s), std::nullopt);
    // A refused connection has to be reported at once and not waited out until the timeout of one
    // second.
    EXPECT_LT(ElapsedSince(start), 1s);
}

TEST(HttpGetTest, TimesOutOnAServerThatNeverAnswers) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The socket listens but nobody calls accept. The kernel still completes the connection from
    // its queue, so the client gets as far as sending its request and times out waiting for the
    // answer, not for the connection.
    ASSERT_EQ(listen(fd, 4), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto start = SteadyClock::now();
    EXPECT_EQ(HttpGet(ntohs(address.sin_port), "/", 300ms), std::nullopt);
    EXPECT_GE(ElapsedSince(start), 300ms);
    EXPECT_LT(ElapsedSince(start), 1500ms);
    close(fd);
}

TEST(LoopbackSiteTest, AnswersAnyPathWithAPageTitledByItAndRecordsTheOrder) {
    LoopbackSite site;
    EXPECT_GT(site.Port(), 0);
    EXPECT_EQ(site.Url("/a.htm"), "http://127.0.0.1:" + std::to_string(site.Port()) + "/a.htm");
    // Among the targets are one with a query, one with characters that are special in HTML, and
    // one asked for twice, which must be recorded twice.
    const std::vector<std::string> targets = {"/", "/fr/aide.htm", "/en/help.htm?p=15&a=3",
                                              "/a%20b/<x>.htm", "/fr/aide.htm"};
    for (const auto& target : targets) {
        const auto response = HttpGet(site.Port(), target);
        ASSERT_TRUE(response) << target;
        EXPECT_EQ(response->StatusCode, 200);
        EXPECT_EQ(response->Headers.at("content-type"), "text/html; charset=utf-8");
        // The title is the target as sent, with the percent escape left in place and only the HTML
        // characters escaped: "<x>" appears as "&lt;x&gt;".
        EXPECT_NE(response->Body.find("<title>" + EscapeHtml(target) + "</title>"),
                  std::string::npos)
            << response->Body;
        EXPECT_EQ(response->Body, LoopbackSite::GeneratedPage(target));
    }
    EXPECT_EQ(site.RequestPaths(), targets);
    // The request was made already, so it is found even with no time to wait. The next line asks
    // for the same path without its query and must fail, as targets are compared whole.
    EXPECT_TRUE(site.WaitForRequest("/en/help.htm?p=15&a=3", 0ms));
    EXPECT_FALSE(site.WaitForRequest("/en/help.htm", 100ms));
    site.ClearRequests();
    EXPECT_TRUE(site.RequestPaths().empty());
}

TEST(LoopbackSiteTest, ServesFilesFromAFolder) {
    TempFolder folder;
    folder.MakeDir("fr/sous dossier");
    WriteFile(folder / "fr/sous dossier/page.htm", "<html>page</html>");
    LoopbackSite site(folder.Root());
    struct Case {
        std::string Target;
        int ExpectedStatus;
        std::string Body;
    };
    // To find the file, the target's "%20" is turned into a space and the query is cut off. A
    // missing file answers 404 with an empty body instead of a generated page.
    for (const Case& c : {Case{"/fr/sous%20dossier/page.htm", 200, "<html>page</html>"},
                          Case{"/fr/sous%20dossier/page.htm?x=1", 200, "<html>page</html>"},
                          Case{"/missing.htm", 404, ""}}) {
        const auto response = HttpGet(site.Port(), c.Target);
        ASSERT_TRUE(response) << c.Target;
        EXPECT_EQ(response->StatusCode, c.ExpectedStatus) << c.Target;
        EXPECT_EQ(response->Body, c.Body) << c.Target;
    }
    // The record keeps each target as it was sent, escapes and query included, and the one
    // answered with 404 counts too.
    EXPECT_EQ(site.RequestPaths(),
              (std::vector<std::string>{"/fr/sous%20dossier/page.htm",
                                        "/fr/sous%20dossier/page.htm?x=1", "/missing.htm"}));
}

TEST(LoopbackSiteTest, ListensOnAGivenPortUntilDestroyed) {
    const int port = FreeTcpPort();
    TempFolder folder;
    WriteFile(folder / "EN015.htm", "fifteen");
    for (int round = 0; round < 2; ++round) {
        // The second round binds the port again right after the first site has closed it.
        LoopbackSite site(port, folder.Root());
        EXPECT_EQ(site.Port(), port);
        const auto response = HttpGet(port, "/EN015.htm");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Body, "fifteen");
        // The first site still holds the port, so a second one must fail loudly. The braces
        // matter: written with parentheses, the statement would declare a variable named port.
        EXPECT_THROW(LoopbackSite{port}, std::system_error);
    }
    LoopbackSite generated(port);
    const auto response = HttpGet(port, "/EN015.htm");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Body, LoopbackSite::GeneratedPage("/EN015.htm"));
}

TEST(LoopbackSiteTest, AKeptAliveConnectionBlocksNeitherOthersNorTheStop) {
    auto site = std::make_unique<LoopbackSite>();
    // A browser keeps its connection open after an answer, for the next request.
    const int browser = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(site->Port()));
    ASSERT_EQ(connect(browser, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // In HTTP/1.1 a connection stays open unless one side asks to close it, and nothing here asks.
    const std::string request = "GET /first HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(send(browser, request.data(), request.size(), 0),
              static_cast<ssize_t>(request.size()));
    char buffer[4096];
    // Having the answer in hand means the server is now waiting on this connection for another
    // request, which is the state the rest of the test is about.
    ASSERT_GT(recv(browser, buffer, sizeof buffer, 0), 0);
    const auto start = SteadyClock::now();
    // A server that handled one connection at a time would be stuck on the open one; the second
    // client has to be answered promptly all the same.
    const auto response = HttpGet(site->Port(), "/busy", 1s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->StatusCode, 200);
    EXPECT_LT(ElapsedSince(start), 500ms);
    const auto stopStart = SteadyClock::now();
    site.reset();
    // The server ends a kept connection after a second without a request.
    EXPECT_LT(ElapsedSince(stopStart), 2s);
    close(browser);
}

TEST(LoopbackSiteTest, RecordsConcurrentRequestsSafely) {
    LoopbackSite site;
    std::vector<std::thread> clients;
    std::atomic<int> answered = 0;
    for (int i = 0; i < 8; ++i) {
        // The thread number is captured by value, since the loop changes it while the threads run.
        // The site and the atomic counter are shared by reference and outlive the threads, which
        // are joined below.
        clients.emplace_back([&, i] {
            for (int j = 0; j < 10; ++j) {
                if (HttpGet(site.Port(), "/t" + std::to_string(i) + "/" + std::to_string(j)))
                    ++answered;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(answered, 80);
    auto paths = site.RequestPaths();
    ASSERT_EQ(paths.size(), 80u);
    // Each client's own requests keep their order.
    for (int i = 0; i < 8; ++i) {
        // Requests of different clients may be interleaved in any way, so each client's are picked
        // out by prefix: "/t3/7" gives "7" for client 3. A client sends its next request only
        // after the last has been answered, so its numbers must come out as 0 to 9.
        std::vector<std::string> own;
        const std::string prefix = "/t" + std::to_string(i) + "/";
        for (const auto& path : paths)
            if (path.rfind(prefix, 0) == 0)
                own.push_back(path.substr(prefix.size()));
        ASSERT_EQ(own.size(), 10u);
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(own[static_cast<size_t>(j)], std::to_string(j));
    }
}

TEST(InspectorUrlsTest, ParsesTheTargetListPage) {
    // The shape WebKitGTK 2.50 serves at "/", with an escaped URL added to show decoding.
    const std::string row =
        R"(<tr><td class="data"><div class="targetname">%s</div><div class="targeturl">%s</div></td>)"
        R"(<td class="input"><input type="button" value="Inspect" onclick="window.open('Main.html?ws=' )"
        R"(+ window.location.host + '/socket/1/1/WebPage', '_blank', 'location=no');"></td></tr>)";
    // Each replace fills the first placeholder still left, so the name has to go in before the
    // URL.
    auto Row = [&](const std::string& name, const std::string& url) {
        std::string text = row;
        text.replace(text.find("%s"), 2, name);
        text.replace(text.find("%s"), 2, url);
        return text;
    };
    struct Case {
        std::string Rows;
        std::vector<std::string> Expected;
    };
    // A page without rows gives an empty list, not a missing one. In the last case just the URLs
    // are returned, in the order of the rows and with entities decoded: "&amp;b=2" becomes "&b=2",
    // while "%20" stays.
    for (const Case& c :
         {Case{"", {}},
          Case{Row("A", "http://127.0.0.1:1/a.htm#L003"), {"http://127.0.0.1:1/a.htm#L003"}},
          Case{Row("", "about:blank") + Row("B &amp; C", "file:///tmp/a%20b/x.htm?a=1&amp;b=2"),
               {"about:blank", "file:///tmp/a%20b/x.htm?a=1&b=2"}}}) {
        TempFolder folder;
        WriteFile(folder / "index.html",
                  "<html><head><title>Remote inspector</title></head><body><h1>Inspectable "
                  "targets</h1><div id='targetlist'><table><tbody>" +
                      c.Rows + "</tbody></table></div></body></html>");
        LoopbackSite inspector(folder.Root());
        EXPECT_EQ(InspectorUrls(inspector.Port(), 2s), c.Expected) << c.Rows;
    }
    // No list at all, as opposed to an empty one, is the answer when the page is not found and
    // when the connection is refused.
    TempFolder empty;
    LoopbackSite notFound(empty.Root());
    EXPECT_EQ(InspectorUrls(notFound.Port(), 2s), std::nullopt);
    const RefusingPort refusing;
    EXPECT_EQ(InspectorUrls(refusing.Port, 1s), std::nullopt);
    const auto start = SteadyClock::now();
    // WaitForUrl keeps trying while nobody answers, since a program may open its inspector port
    // late, and gives up only at the timeout.
    EXPECT_EQ(WaitForUrl(refusing.Port, "about:blank", 300ms), std::nullopt);
    EXPECT_GE(ElapsedSince(start), 300ms);
}

// ---------------------------------------------------------------------------------------------
// A real wxWebView program: WM_CLASS, caption, always-on-top, close, move, click and the
// inspector's page list.

class ProbeTest : public testing::Test {
  protected:
    void SetUp() override {
        // An unset and an empty variable both skip the test. The display is created after this
        // check, so a skipped test does not start an X server.
        const char* path = std::getenv("SORVHELP_E2E_PROBE");
        if (!path || !*path)
            GTEST_SKIP() << "SORVHELP_E2E_PROBE does not name the webview probe program";
        ProbePath = path;
        Screen = std::make_unique<VirtualDisplay>();
    }

    // On a session bus the probe's controls are on the accessibility bus too.
    Process StartProbe(const std::vector<std::string>& urls, int inspectorPort,
                       std::optional<UserIds> user = std::nullopt,
                       const SessionBus* bus = nullptr) {
        ProcessOptions options;
        options.Argv = {ProbePath};
        // For another user the program is run from a copy below Home, which the ChownTree call
        // further down hands to that user along with the rest.
        if (user)
            options.Argv[0] = CopyForAnyUser({ProbePath}, Home / "bin").string();
        options.Argv.insert(options.Argv.end(), urls.begin(), urls.end());
        options.Environment = Screen->Environment();
        // The bus brings its own XDG_RUNTIME_DIR, so a folder for it is made below only when there
        // is no bus. NO_AT_BRIDGE is removed because GTK programs that find it set stay off the
        // accessibility bus, and the reader would see nothing.
        if (bus) {
            for (const auto& [name, value] : bus->Environment())
                options.Environment[name] = value;
            options.UnsetEnvironment = {"NO_AT_BRIDGE"};
        }
        options.Environment["WEBKIT_INSPECTOR_HTTP_SERVER"] =
            "127.0.0.1:" + std::to_string(inspectorPort);
        options.Home = Home.MakeDir("home");
        if (!bus) {
            options.Environment["XDG_RUNTIME_DIR"] = Home.MakeDir("runtime").string();
            // The runtime folder has to be accessible to its owner alone, as the XDG specification
            // demands.
            TempFolder::Chmod(Home / "runtime", 0700);
        }
        if (user) {
            // Comes after everything has been created below Home, so that the copy, the home and
            // the runtime folder all belong to the user the probe runs as.
            Home.ChownTree(user->Uid, user->Gid);
            options.Uid = user->Uid;
            options.Gid = user->Gid;
        }
        if (const char* log = std::getenv("SORVHELP_E2E_LOG"))
            options.OutputFile = log;
        return Process(options);
    }

    std::string ProbePath;
    // The probe is a local variable in most tests, so it ends before the fixture's display, folder
    // and site are destroyed.
    std::unique_ptr<VirtualDisplay> Screen;
    TempFolder Home;
    LoopbackSite Site;
};

TEST_F(ProbeTest, WindowIsFoundWithItsCaptionAboveAndClosesOnRequest) {
    Process probe = StartProbe({Site.Url("/start.htm")}, FreeTcpPort());
    XSession& x = Screen->X();
    // Looking for the window by pid as well as by class makes sure it is this probe's own.
    const auto window = x.WaitForWindowOfPid("SorvHelp", probe.Pid(), 10s);
    ASSERT_TRUE(window);
    const auto wmClass = x.WmClass(*window);
    ASSERT_TRUE(wmClass);
    EXPECT_TRUE(x.WaitForCaption(*window, "Probe Loaded", 10s)) << x.Caption(*window).value_or("");
    EXPECT_TRUE(x.IsAbove(*window));
    EXPECT_TRUE(Site.WaitForRequest("/start.htm", 1s));
    x.RequestClose(*window);
    // Exit code 0 with no signal shows that the program closed by itself in answer to the request,
    // and was not killed.
    const auto status = probe.WaitForExit(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{0, 0})) << Describe(*status);
    EXPECT_TRUE(x.FindWindows("SorvHelp").empty());
}

TEST_F(ProbeTest, InspectorListsTheLoadedPageWithItsFragment) {
    const int port = FreeTcpPort();
    TempFolder pages;
    pages.MakeDir("dossier avec espace");
    WriteFile(pages / "dossier avec espace/x.htm", "<html><head><title>X</title></head></html>");
    // The folder's spaces are written as "%20", the form in which the inspector is expected to
    // list the URL.
    const std::string fileUrl =
        "file://" + pages.Root().string() + "/dossier%20avec%20espace/x.htm";
    const std::string httpUrl = Site.Url("/a.htm#L003");
    Process probe = StartProbe({httpUrl, fileUrl}, port);
    // The list holds the first page once it is shown, then the second (one second later).
    EXPECT_EQ(WaitForUrl(port, httpUrl, 10s), httpUrl);
    EXPECT_EQ(WaitForUrl(port, fileUrl, 5s), fileUrl);
    // The list shows what is loaded now, not a history: once the second page is up, the first is
    // gone from it.
    EXPECT_EQ(InspectorUrls(port), std::vector<std::string>{fileUrl});
    // The fragment is kept in the inspector's list but never sent to a server, so the site records
    // "/a.htm" alone. The second page is a file and leaves no request.
    EXPECT_EQ(Site.RequestPaths(), std::vector<std::string>{"/a.htm"});
    EXPECT_EQ(WaitForUrl(
                  port, [](const std::string& url) { return url.ends_with("/x.htm"); }, 1s),
              fileUrl);
}

TEST_F(ProbeTest, ClickReachesThePage) {
    TempFolder pages;
    // The link fills the whole view, so a click anywhere in the page follows it and the test need
    // not know the layout.
    WriteFile(pages / "click.htm",
              "<html><body style='margin:0'><a href='/clicked' style='display:block;"
              "width:100vw;height:100vh'>anywhere</a></body></html>");
    LoopbackSite pageSite(pages.Root());
    Process probe = StartProbe({pageSite.Url("/click.htm")}, FreeTcpPort());
    XSession& x = Screen->X();
    const auto window = x.WaitForWindowOfPid("SorvHelp", probe.Pid(), 10s);
    ASSERT_TRUE(window);
    ASSERT_TRUE(x.WaitForCaption(*window, "Probe Loaded", 10s));
    const auto bounds = x.ClientBounds(*window);
    ASSERT_TRUE(bounds);
    // Makes sure the page has not been requested before the click. The folder has no file of that
    // name, but the request is recorded even when the answer is 404.
    EXPECT_FALSE(pageSite.WaitForRequest("/clicked", 300ms));
    x.Click(*window, bounds->Width / 2, bounds->Height / 2);
    EXPECT_TRUE(pageSite.WaitForRequest("/clicked", 5s));
}

TEST_F(ProbeTest, GtkWindowMovesAndResizesUnderOpenbox) {
    Process probe = StartProbe({"about:blank"}, FreeTcpPort());
    XSession& x = Screen->X();
    const auto window = x.WaitForWindowOfPid("SorvHelp", probe.Pid(), 10s);
    ASSERT_TRUE(window);
    // The frame must be in place before measuring, because the bounds compared below include it.
    ASSERT_TRUE(WaitUntil([&] { return x.Extents(*window) != FrameExtents{}; }, 5s));
    // wxGTK maps a window at a transient one-pixel client size before giving it its own.
    ASSERT_TRUE(x.WaitForBounds(
        *window, [](const Bounds& b) { return b.Width >= 400 && b.Height >= 300; }, 5s));
    const auto before = x.OuterBounds(*window);
    ASSERT_TRUE(before);
    x.MoveTo(*window, 150, 120);
    EXPECT_TRUE(x.WaitForBounds(*window, Bounds{150, 120, before->Width, before->Height}, 3s))
        << x.OuterBounds(*window).value_or(Bounds{});
    x.ResizeTo(*window, 500, 400);
    EXPECT_TRUE(x.WaitForBounds(*window, Bounds{150, 120, 500, 400}, 3s))
        << x.OuterBounds(*window).value_or(Bounds{});
}

TEST_F(ProbeTest, RunsAsAnUnprivilegedUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const auto nobody = LookUpUser("nobody");
    ASSERT_TRUE(nobody);
    const int port = FreeTcpPort();
    Process probe = StartProbe({Site.Url("/as-nobody.htm")}, port, nobody);
    const auto window = Screen->X().WaitForWindowOfPid("SorvHelp", probe.Pid(), 10s);
    ASSERT_TRUE(window);
    EXPECT_EQ(WaitForUrl(port, Site.Url("/as-nobody.htm"), 10s), Site.Url("/as-nobody.htm"));
    struct stat info {};
    // The owner of a process's folder under /proc is the user it runs as, which confirms the
    // change of user from outside the program.
    ASSERT_EQ(stat(("/proc/" + std::to_string(probe.Pid())).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody->Uid);
}

// A probe on a session bus of its own, read by a screen reader once its page has loaded.
class ReadableProbeTest : public ProbeTest {
  protected:
    void SetUp() override {
        ProbeTest::SetUp();
        // Skipping in the base class only returns from its own SetUp, so without this check the
        // code below would go on with no display and an empty program path.
        if (IsSkipped())
            return;
        Probe = StartProbe({"about:blank"}, FreeTcpPort(), std::nullopt, &Bus);
        // 0 is never the id of a window in X, so it can stand for none found.
        Window = Screen->X().WaitForWindowOfPid("SorvHelp", Probe.Pid(), 10s).value_or(0);
        ASSERT_NE(Window, 0u);
        ASSERT_TRUE(Screen->X().WaitForCaption(Window, "Probe Loaded", 10s));
        Reader = std::make_unique<ScreenReader>(Bus, Probe.Pid());
        // The accessibility tree fills some time after the window appears; waiting here for its
        // button lets the tests query it at once.
        ASSERT_TRUE(WaitUntil([&] { return !Reader->Controls("push button").empty(); }, 5s));
    }

    // The order of these members matters, as they are destroyed from last to first: the reader
    // goes first, then the probe, then the bus both were using, and after them the base class's
    // display.
    SessionBus Bus;
    Process Probe;
    WindowId Window = 0;
    std::unique_ptr<ScreenReader> Reader;
};

TEST_F(ReadableProbeTest, SeesTheControlsWithTheirNamesAndPlaces) {
    const std::vector<AccessibleControl> buttons = Reader->Controls("push button");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].Name, "Sonde");
    const auto client = Screen->X().ClientBounds(Window);
    ASSERT_TRUE(client);
    // The button sits in the client area's top left corner, so the two positions must agree. They
    // come by different ways, one over the accessibility bus and one from X, and both are in
    // screen coordinates.
    EXPECT_EQ(buttons[0].Extents.Left, client->Left);
    EXPECT_EQ(buttons[0].Extents.Top, client->Top);
    EXPECT_EQ(Reader->Controls("frame").at(0).Name, "Probe Loaded");
    EXPECT_EQ(Reader->Controls("document web").size(), 1u);
    EXPECT_TRUE(Reader->Controls("no such role").empty());
}

TEST_F(ReadableProbeTest, ClicksAButtonByNameThroughItsAction) {
    // A wrong name and a wrong action must each be refused. The caption is then watched for a
    // moment to show that neither attempt clicked the button, before the real click is made.
    EXPECT_FALSE(Reader->DoAction("push button", "Missing"));
    EXPECT_FALSE(Reader->DoAction("push button", "Sonde", "no-such-action"));
    EXPECT_FALSE(Screen->X().WaitForCaption(Window, "Clicked", 200ms));
    EXPECT_TRUE(Reader->DoAction("push button", "Sonde"));
    EXPECT_TRUE(Screen->X().WaitForCaption(Window, "Clicked", 3s));
}

TEST_F(ReadableProbeTest, FollowsTheKeyboardFocus) {
    // The button and the view take turns at the focus.
    const bool onButton = Reader->FocusIsOn("push button", "Sonde");
    // Exactly one of the two must hold the focus. Which one it is at the start is left open, so
    // the test just demands that Tab changes the answer.
    EXPECT_NE(onButton, Reader->FocusIsOn("document web"));
    Screen->X().PressKey("Tab");
    EXPECT_TRUE(
        WaitUntil([&] { return Reader->FocusIsOn("push button", "Sonde") != onButton; }, 3s))
        << Reader->Focus().value_or(AccessibleControl{});
}

TEST_F(ProbeTest, EachScreenReaderSeesTheProgramOfItsOwnBus) {
    // The buses are declared before the probes, so the probes end first and do not lose their bus
    // while running.
    SessionBus firstBus;
    SessionBus secondBus;
    Process first =
        StartProbe({"--caption", "Premier", "about:blank"}, FreeTcpPort(), std::nullopt, &firstBus);
    Process second =
        StartProbe({"--caption", "Second", "about:blank"}, FreeTcpPort(), std::nullopt, &secondBus);
    struct Case {
        // A reference, because a session bus cannot be copied.
        SessionBus& Bus;
        pid_t Program;
        pid_t Other;
        std::string Caption;
    };
    for (const Case& c : {Case{firstBus, first.Pid(), second.Pid(), "Premier"},
                          Case{secondBus, second.Pid(), first.Pid(), "Second"}}) {
        ScreenReader reader(c.Bus, c.Program);
        // Both probes are on the same display, and only their buses differ. Polled because a
        // probe's window takes time to appear on its bus.
        EXPECT_TRUE(WaitUntil(
            [&] {
                const auto frames = reader.Controls("frame");
                return frames.size() == 1 && frames[0].Name == c.Caption;
            },
            10s))
            << c.Caption;
        // Asking this bus for the other program must find nothing, which shows that the two buses
        // are really separate.
        EXPECT_TRUE(ScreenReader(c.Bus, c.Other).Controls("frame").empty()) << c.Caption;
    }
}

// ---------------------------------------------------------------------------------------------
// Private session bus

std::string CommandName(pid_t pid) {
    // The kernel ends the name with a newline and cuts it to 15 characters. A process that ended
    // meanwhile has no such file and gives an empty name.
    std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm").value_or("");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

TEST(SessionBusTest, EndsAndReapsEverythingActivatedOnIt) {
    std::vector<pid_t> started;
    {
        SessionBus bus;
        EXPECT_TRUE(bus.Address().starts_with("unix:path=")) << bus.Address();
        // A process whose session id is its own pid leads that session. What the bus activates
        // stays in the session, which is how Processes finds it.
        EXPECT_EQ(getsid(bus.Pid()), bus.Pid());
        EXPECT_EQ(bus.Environment().at("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        // A reader asks for the accessibility bus, which the bus activates.
        { ScreenReader reader(bus, getpid()); }
        std::vector<std::string> names;
        // Activation takes time, so the list is taken afresh on each try, with the names cleared
        // first. At least three processes are expected: the launcher, whose name is cut to
        // "at-spi-bus-laun" and sorts first, and two daemons, one for the session and one for
        // accessibility.
        ASSERT_TRUE(WaitUntil(
            [&] {
                started = bus.Processes();
                names.clear();
                for (const pid_t pid : started)
                    names.push_back(CommandName(pid));
                std::sort(names.begin(), names.end());
                return names.size() >= 3 && names[0] == "at-spi-bus-laun" &&
                       std::count(names.begin(), names.end(), "dbus-daemon") == 2;
            },
            5s))
            << testing::PrintToString(names);
    }
    // Signal 0 delivers nothing and only checks that the pid exists. It would still succeed for a
    // zombie, so ESRCH proves that the process has been reaped as well.
    for (const pid_t pid : started) {
        // Ended and reaped: not even a zombie is left.
        EXPECT_NE(kill(pid, 0), 0) << pid;
        EXPECT_EQ(errno, ESRCH) << pid;
    }
}

TEST(SessionBusTest, AnotherUsersBusStillLetsTheTestRead) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const auto nobody = LookUpUser("nobody");
    ASSERT_TRUE(nobody);
    SessionBus bus({nobody->Uid, nobody->Gid});
    struct stat info {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(bus.Pid())).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody->Uid);
    // Building the reader is the whole check, as its constructor throws when the accessibility bus
    // cannot be reached. The test runs as root here while the bus belongs to the other user.
    EXPECT_NO_THROW(ScreenReader(bus, getpid()));
}

} // namespace
