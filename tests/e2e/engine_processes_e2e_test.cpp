// The engine's processes other than a page's main thread: the network process that holds a page's
// blobs or stops answering, workers that keep the machine busy, a freeze long after the page is
// shown, and processes stopped at close. Each row ends in what the reader must see, and the
// host's next command is shown.
#include "viewer_session.h"

#include "common/process_status.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// CPU time of a process and its threads, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    long user = 0;
    long system = 0;
    if (close == std::string::npos ||
        std::sscanf(line.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                    &user, &system) != 2) {
        return 0;
    }
    return user + system;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

const std::string NotResponding = "Page not responding";
const std::string TooMuchMemory = "Page used too much memory";
const std::string Busy = "Page kept the computer busy";

class EngineProcessesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostFolders::InstallManual(Host.Program);
        Start();
    }
    void TearDown() override {
        // A process a failed row left stopped must not outlive the test.
        for (pid_t pid : Stopped) {
            if (!Gone(pid)) {
                kill(pid, SIGKILL);
            }
        }
    }
    void Start() {
        Session.emplace(Display, Host);
        ASSERT_NE(Session->Window(), 0u);
        Session->Show(Host, 1);
    }

    std::filesystem::path Page(int number) const {
        return Host.Program / ("DataEN/Help/EN" + std::to_string(number) + ".htm");
    }
    std::string AddPage(int number, const std::string& body) const {
        WriteFile(Page(number),
                  "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>-</title>"
                  "</head><body>" +
                      body + "</body></html>");
        return FileUrl(Page(number));
    }
    std::vector<pid_t> Processes(const std::string& prefix) const {
        return EngineProcesses(Session->Program.Pid(), prefix);
    }
    // Shows a page by the host's command: true once its address and its title are shown, within
    // timeout of the command.
    bool ShownWithin(int page, Milliseconds timeout) {
        const Clock::time_point deadline = Clock::now() + timeout;
        const auto left = [&] {
            return std::max(Milliseconds(0),
                            std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()));
        };
        EXPECT_TRUE(Host.Send("1 2 " + std::to_string(page) + " 0 0"));
        const std::string url = FileUrl(InstalledPage(Host.Program, false, page));
        const std::string title = ReadTitle(InstalledPage(Host.Program, false, page));
        return Session->WaitForUrl(url, left()) == url && WaitForTitle(title, left()) == title;
    }
    // The title shown once it is expected, else the last one seen; while it waits, the largest
    // resident memory of the engine's processes named so is kept in PeakMb.
    std::string WaitForTitle(const std::string& expected, Milliseconds timeout = 20s,
                             const std::string& measured = NetworkProcessName) {
        std::string last;
        WaitUntil(
            [&] {
                for (pid_t pid : Processes(measured)) {
                    PeakMb = std::max(PeakMb, ResidentMb(pid));
                }
                const std::vector<std::string> titles = Session->Titles();
                last = titles.empty() ? "" : titles.front();
                return last == expected;
            },
            timeout, 100ms);
        return last;
    }
    void Stop(pid_t pid) {
        Stopped.push_back(pid);
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(WaitUntil(
            [&] { return ReadProcessStatus(pid).value_or(ProcessStatus{}).State == 'T'; }, 2s))
            << pid;
    }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
    std::optional<Viewer> Session;
    long PeakMb = 0;
    std::vector<pid_t> Stopped;
};

// Blobs are kept by the network process, which gets the page process's bound: it is ended with
// the page that grew it, the view shows the viewer's page, and a new network process serves the
// next command. The page process holds one 64 MB array; the page stops at 48 blobs of it (3 GB),
// so that the machine is safe whatever the viewer does.
TEST_F(EngineProcessesTest, BlobsGrowingTheNetworkProcessEndItWithTheViewersPage) {
    const std::string url =
        AddPage(920, "<script>const chunk = new Uint8Array(64 << 20).fill(1); let kept = [];"
                     " const grow = setInterval(() => { kept.push(new Blob([chunk]));"
                     " if (kept.length == 48) clearInterval(grow); }, 150);</script>");
    const std::vector<pid_t> before = Processes(NetworkProcessName);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_TRUE(Host.Send("1 2 920 0 0"));
    EXPECT_EQ(WaitForTitle(TooMuchMemory, 30s), TooMuchMemory);
    EXPECT_EQ(Session->WaitForUrl(url), url);
    std::printf("network process peak: %ld MB\n", PeakMb);
    EXPECT_LT(PeakMb, 1600) << "MB of the network process";
    EXPECT_TRUE(WaitUntil([&] { return Gone(before.front()); }, 5s)) << "the network process stays";
    EXPECT_TRUE(ShownWithin(4, 10s));
    for (pid_t pid : Processes(NetworkProcessName)) {
        EXPECT_LT(ResidentMb(pid), 400) << "MB held after the host moved on";
    }
}

// Workers leave the page's main thread free to answer its probes: a page that keeps more than a
// core busy for 10 s is ended as busy, in the window's language.
TEST_F(EngineProcessesTest, BusyWorkersAreEndedWithTheViewersBusyPage) {
    const std::string url = AddPage(921, "<script>const code = 'data:text/javascript,for (;;) {}';"
                                         " for (let i = 0; i < 4; ++i) new Worker(code);</script>");
    ASSERT_TRUE(Host.Send("1 2 921 0 0"));
    ASSERT_EQ(Session->WaitForUrl(url), url);
    const Clock::time_point shown = Clock::now();
    const std::vector<pid_t> pages = Processes(PageProcessName);
    ASSERT_FALSE(pages.empty());
    long ticks = 0;
    for (pid_t pid : pages) {
        ticks -= CpuTicks(pid);
    }
    usleep(3'000'000);
    for (pid_t pid : pages) {
        ticks += CpuTicks(pid);
    }
    const double cores = static_cast<double>(ticks) / sysconf(_SC_CLK_TCK) / 3.0;
    std::printf("page processes' cores over 3 s: %.1f\n", cores);
    EXPECT_GT(cores, 1.5) << "the workers did not run";
    EXPECT_EQ(WaitForTitle(Busy, 20s, PageProcessName), Busy);
    const double after = Seconds(Clock::now() - shown);
    std::printf("shown to the busy page: %.1f s\n", after);
    EXPECT_GE(after, 10.0);
    EXPECT_LE(after, 13.0);
    EXPECT_EQ(Session->WaitForUrl(url), url);
    for (pid_t pid : pages) {
        EXPECT_TRUE(WaitUntil([&] { return Gone(pid); }, 5s)) << "the busy process stays";
    }
    EXPECT_TRUE(ShownWithin(4, 10s));
}

// A page that freezes long after it was shown is ended within 7 s of the freeze, wherever the
// freeze falls between two looks at the process: its script starts so long after the command, so
// the freeze starts no sooner than that.
TEST_F(EngineProcessesTest, AFreezeLongAfterThePageIsShownIsEndedWithinSevenSeconds) {
    int page = 922;
    for (const Milliseconds after : {Milliseconds(20s), Milliseconds(23s)}) {
        SCOPED_TRACE(after.count());
        const std::string url = AddPage(page, "<script>setTimeout(() => { for (;;) {} }, " +
                                                  std::to_string(after.count()) + ");</script>");
        const Clock::time_point asked = Clock::now();
        ASSERT_TRUE(Host.Send("1 2 " + std::to_string(page++) + " 0 0"));
        ASSERT_EQ(Session->WaitForUrl(url), url);
        const std::vector<pid_t> pages = Processes(PageProcessName);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(WaitForTitle(NotResponding, after + 20s, PageProcessName), NotResponding);
        const double shown = Seconds(Clock::now() - (asked + after));
        EXPECT_TRUE(WaitUntil([&] { return std::all_of(pages.begin(), pages.end(), Gone); }, 5s));
        std::printf("freeze %lld s after the command to the viewer's page: at most %.1f s\n",
                    static_cast<long long>(after.count() / 1000), shown);
        EXPECT_LE(shown, 7.0);
        EXPECT_EQ(Session->WaitForUrl(url), url);
        EXPECT_TRUE(ShownWithin(4, 10s));
    }
}

// A stopped network process is noticed at the next command and replaced: the page asked is shown
// well within the 20 s a host waits, and the one after it too.
TEST_F(EngineProcessesTest, AStoppedNetworkProcessIsReplacedAndTheCommandShown) {
    const std::vector<pid_t> network = Processes(NetworkProcessName);
    ASSERT_EQ(network.size(), 1u);
    Stop(network.front());
    const Clock::time_point asked = Clock::now();
    EXPECT_TRUE(ShownWithin(15, 20s));
    std::printf("command to its page with the network process stopped: %.1f s\n",
                Seconds(Clock::now() - asked));
    EXPECT_LE(Clock::now() - asked, 20s);
    // Local pages no longer pass through the network process, so it is the probe sent with the
    // command, unanswered for 5 s, that ends it.
    EXPECT_TRUE(WaitUntil([&] { return Gone(network.front()); }, 10s));
    EXPECT_TRUE(ShownWithin(16, 5s));
}

// At close every engine process ends within 5 s, whichever of them is stopped. A process of the
// test's stays in the viewer's process group, as the host does when it starts the viewer in its
// own: a group left orphaned would have the kernel wake and hang up its stopped processes, which
// no host can count on.
TEST_F(EngineProcessesTest, ACloseEndsEveryEngineProcessStoppedOrNot) {
    struct Row {
        const char* Name;
        std::vector<std::string> Stopped;
        // A page asked of the stopped engine before the close.
        bool Asked;
    };
    const Row rows[] = {
        {"page process stopped", {PageProcessName}, false},
        {"page process stopped, a page asked", {PageProcessName}, true},
        {"network process stopped, a page asked", {NetworkProcessName}, true},
        {"both stopped", {PageProcessName, NetworkProcessName}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        if (!Session) {
            Start();
        }
        for (const std::string& name : row.Stopped) {
            for (pid_t pid : Processes(name)) {
                Stop(pid);
            }
        }
        std::vector<pid_t> every = Processes("WebKit");
        ASSERT_GE(every.size(), 2u);
        const pid_t keeper = fork();
        if (keeper == 0) {
            pause();
            _exit(0);
        }
        ASSERT_GT(keeper, 0);
        EXPECT_EQ(setpgid(keeper, Session->Program.Pid()), 0);
        if (row.Asked) {
            EXPECT_TRUE(Host.Send("1 2 16 0 0"));
            usleep(300'000);
        }
        const Clock::time_point closed = Clock::now();
        EXPECT_TRUE(Host.Send("2", 5s)) << "the close command was not taken";
        // Reaping the viewer kills what is left of its group, so the engine's processes are
        // looked at while it is a zombie.
        EXPECT_TRUE(WaitUntil([&] { return Gone(Session->Program.Pid()); }, 5s));
        for (pid_t pid : every) {
            const auto left =
                std::chrono::duration_cast<Milliseconds>(5s - (Clock::now() - closed));
            EXPECT_TRUE(WaitUntil([&] { return Gone(pid); }, std::max(left, Milliseconds(0))))
                << "engine process " << pid << " ("
                << ReadProcessStatus(pid).value_or(ProcessStatus{}).Name << ")";
        }
        EXPECT_EQ(Session->Program.WaitForExit(10s), (ExitStatus{0, 0}));
        kill(keeper, SIGKILL);
        waitpid(keeper, nullptr, 0);
        Session.reset();
    }
    // The next start's first command is shown.
    Start();
}

} // namespace
} // namespace e2e
