#include "viewer_session.h"

#include "common/file_access.h"
#include "host/host_channel.h"
#include "sorvhelp_host.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace e2e {
namespace {

using namespace sorvhelp::host;

struct FileStamp {
    ino_t Inode = 0;
    std::int64_t Changed = 0;
    bool operator==(const FileStamp&) const = default;
};

// Which file stands at path and when it was last changed: a file touched in any way differs.
std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{info.st_ino, static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 +
                                      info.st_ctim.tv_nsec};
}

// Whether one of the process's inotify descriptors watches the folder that path now names.
bool WatchesFolder(pid_t pid, const std::filesystem::path& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        return false;
    }
    std::ostringstream wanted;
    wanted << " ino:" << std::hex << info.st_ino << " ";
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) != "anon_inode:inotify") {
            continue;
        }
        std::ifstream fdinfo("/proc/" + std::to_string(pid) + "/fdinfo/" +
                             entry.path().filename().string());
        for (std::string line; std::getline(fdinfo, line);) {
            if (line.starts_with("inotify ") &&
                (line + " ").find(wanted.str()) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

struct AdoptedViewer {
    pid_t Pid = 0;
    bool Ended = false;
};

// The viewers among this process's children (the detached ones it adopted as a subreaper).
std::vector<AdoptedViewer> AdoptedViewers() {
    std::vector<AdoptedViewer> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(sorvhelp)") == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == getpid()) {
            found.push_back({std::stoi(entry.path().filename().string()), state == 'Z'});
        }
    }
    return found;
}

// Waits until each adopted viewer has ended with status 0, and reaps it.
bool ReapAdopted(const std::vector<AdoptedViewer>& viewers) {
    bool clean = true;
    for (const AdoptedViewer& viewer : viewers) {
        int status = 0;
        clean =
            WaitUntil([&] { return waitpid(viewer.Pid, &status, WNOHANG) == viewer.Pid; }, 10s) &&
            WIFEXITED(status) && WEXITSTATUS(status) == 0 && clean;
    }
    return clean;
}

// While it lives, viewers the hosts start detached become this process's children; it ends and
// reaps whichever is left, so a failed test leaves no viewer behind.
class AdoptingViewers {
  public:
    AdoptingViewers() { EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    ~AdoptingViewers() {
        for (const AdoptedViewer& viewer : AdoptedViewers()) {
            kill(viewer.Pid, SIGKILL);
            waitpid(viewer.Pid, nullptr, 0);
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    AdoptingViewers(const AdoptingViewers&) = delete;
    AdoptingViewers& operator=(const AdoptingViewers&) = delete;
};

struct ToolRun {
    ExitStatus Status;
    std::string Output;
};

// The host's command-line tool on the test's display and a session bus of its own, with the
// test's settings; a viewer it starts is the viewer under test, detached.
class HostTool {
  public:
    HostTool(VirtualDisplay& display, const HostFolders& host) {
        Options.Environment = display.Environment();
        for (const auto& [name, value] : Bus.Environment()) {
            Options.Environment[name] = value;
        }
        Options.Environment["XDG_CONFIG_HOME"] = host.Config.string();
        Options.Environment["SORVHELP_VIEWER"] = ViewerProgram.string();
        Options.OutputFile = Scratch / "output";
    }
    ToolRun Run(std::vector<std::string> arguments) const {
        ProcessOptions options = Options;
        arguments.insert(arguments.begin(), (ViewerProgram.parent_path() / "sorvhelpctl").string());
        options.Argv = arguments;
        std::filesystem::remove(options.OutputFile);
        const ExitStatus status = RunToEnd(options, 20s);
        return {status, ReadFile(options.OutputFile).value_or("")};
    }

  private:
    TempFolder Scratch;
    SessionBus Bus;
    ProcessOptions Options;
};

class ViewerLifeTest : public ::testing::Test {
  protected:
    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
};

// A viewer killed outright leaves its marker, but no longer holds the data folder: hosts tell the
// stale marker from a live viewer, and a new viewer serves the folder.
TEST_F(ViewerLifeTest, AKilledViewerIsToldFromALiveOne) {
    Viewer killed(Display, Host);
    ASSERT_NE(killed.Window(), 0u);
    EXPECT_TRUE(ViewerIsRunning(Host.Data.string()));
    killed.Program.Signal(SIGKILL);
    ASSERT_EQ(killed.Program.WaitForExit(10s), (ExitStatus{-1, SIGKILL}));
    EXPECT_TRUE(std::filesystem::exists(Host.DataFile("HelpRunning.dat")));
    EXPECT_FALSE(ViewerIsRunning(Host.Data.string()));

    // The host's tool says so, and its --start starts a viewer that takes the command.
    const AdoptingViewers adopting;
    const HostTool tool(Display, Host);
    const ToolRun status = tool.Run({"status"});
    EXPECT_EQ(status.Status, (ExitStatus{3, 0}));
    EXPECT_NE(status.Output.find(
                  "Presence marker: stale (present, but no viewer holds the data folder)\n"),
              std::string::npos)
        << status.Output;
    EXPECT_EQ(tool.Run({"show", "--page", "1", "--start", "--timeout", "10"}).Status,
              (ExitStatus{0, 0}));
    EXPECT_TRUE(ViewerIsRunning(Host.Data.string()));
    const std::vector<AdoptedViewer> started = AdoptedViewers();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_FALSE(started.front().Ended);
    EXPECT_TRUE(SendCommand(Host.Data.string(), CloseRequest{}).Ok());
    EXPECT_TRUE(ReapAdopted(started));
}

// One viewer per data folder: a second one started on a folder a live viewer holds ends at once
// and touches neither the marker nor the placement, and the first goes on taking commands.
TEST_F(ViewerLifeTest, ASecondViewerLeavesAHeldFolderAlone) {
    HostFolders::InstallManual(Host.Program);
    Viewer first(Display, Host);
    const WindowId window = first.Window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Display.X().WaitForBounds(window, Bounds{327, 157, 558, 440}, 5s));
    // Once a resize is stored, the first viewer writes nothing more until the next one.
    Display.X().ResizeTo(window, 500, 350);
    ASSERT_TRUE(Host.WaitForDataFile("HelpPrefs.dat", "327 157 500 350", 5s));
    const std::optional<FileStamp> marker = StampOf(Host.DataFile("HelpRunning.dat"));
    const std::optional<FileStamp> placement = StampOf(Host.DataFile("HelpPrefs.dat"));
    ASSERT_TRUE(marker);

    Viewer second(Display, Host);
    EXPECT_EQ(second.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_EQ(Display.X().FindWindows("SorvHelp"), std::vector<WindowId>{window});
    EXPECT_EQ(StampOf(Host.DataFile("HelpRunning.dat")), marker);
    EXPECT_EQ(StampOf(Host.DataFile("HelpPrefs.dat")), placement);

    ASSERT_TRUE(Host.Send("1 2 4 0 0"));
    EXPECT_EQ(first.WaitForUrl(FileUrl(Host.Program / "DataEN/Help/EN004.htm")),
              FileUrl(Host.Program / "DataEN/Help/EN004.htm"));
}

// Two viewers started at once, as when one host gave up waiting and the next started another:
// one serves the folder, the other ends by itself.
TEST_F(ViewerLifeTest, ViewersStartedTogetherLeaveOne) {
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < 3; ++i) {
        viewers.push_back(std::make_unique<Viewer>(Display, Host));
    }
    auto endedCount = [&] {
        return std::count_if(viewers.begin(), viewers.end(),
                             [](const auto& viewer) { return !viewer->Program.IsRunning(); });
    };
    EXPECT_TRUE(WaitUntil([&] { return endedCount() == 2; }, 20s)) << endedCount();
    for (const auto& viewer : viewers) {
        if (!viewer->Program.IsRunning()) {
            EXPECT_EQ(viewer->Program.WaitForExit(0s), (ExitStatus{0, 0}));
        }
    }
    ASSERT_TRUE(Display.X().WaitForWindowCount("SorvHelp", 1, 10s));
    ASSERT_TRUE(Host.Send("2", 5s));
    for (const auto& viewer : viewers) {
        EXPECT_EQ(viewer->Program.WaitForExit(10s), (ExitStatus{0, 0}));
    }
}

// Host 1 gives up 20 ms into its start, host 2 starts the viewer again: however the two viewers
// race, one serves the folder. The viewers are the hosts' own, detached; this test adopts them to
// end them.
TEST_F(ViewerLifeTest, HostsThatGiveUpEarlyStillLeaveOneViewer) {
    const AdoptingViewers adopting;
    const HostTool tool(Display, Host);
    EXPECT_EQ(tool.Run({"show", "--page", "1", "--start", "--timeout", "0.02"}).Status,
              (ExitStatus{1, 0}));
    EXPECT_EQ(tool.Run({"show", "--page", "2", "--start", "--timeout", "10"}).Status,
              (ExitStatus{0, 0}));

    EXPECT_TRUE(Display.X().WaitForWindowCount("SorvHelp", 1, 10s));
    EXPECT_TRUE(ViewerIsRunning(Host.Data.string()));
    // Every viewer the hosts started is this process's by now: all but one have ended.
    usleep(1'000'000);
    const std::vector<AdoptedViewer> viewers = AdoptedViewers();
    EXPECT_EQ(std::count_if(viewers.begin(), viewers.end(),
                            [](const AdoptedViewer& viewer) { return !viewer.Ended; }),
              1);
    EXPECT_TRUE(SendCommand(Host.Data.string(), CloseRequest{}).Ok());
    EXPECT_TRUE(ReapAdopted(viewers));
}

// The data folder deleted and made again under a running viewer: the viewer holds the new one,
// puts its marker back and watches it for commands again.
TEST_F(ViewerLifeTest, ADataFolderMadeAgainIsServedAgain) {
    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    ASSERT_TRUE(WatchesFolder(viewer.Program.Pid(), Host.Data));
    std::filesystem::remove_all(Host.Data);
    std::filesystem::create_directory(Host.Data);
    EXPECT_TRUE(Host.WaitForDataFile("HelpRunning.dat", "", 5s));
    EXPECT_TRUE(WaitUntil([&] { return ViewerIsRunning(Host.Data.string()); }, 5s));
    EXPECT_TRUE(WaitUntil([&] { return WatchesFolder(viewer.Program.Pid(), Host.Data); }, 5s));
    // A second viewer started now finds the new folder held.
    Viewer second(Display, Host);
    EXPECT_EQ(second.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    ASSERT_TRUE(Host.Send("2", 5s));
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_FALSE(std::filesystem::exists(Host.DataFile("HelpRunning.dat")));
}

// Without its engine module, or with the module but without the page guard that holds the engine
// to the manual's files, the viewer shows its error box; from before the box shows, hosts are told
// the truth: no marker, and no command is taken.
TEST_F(ViewerLifeTest, WithoutItsEngineNothingIsTakenAndTheMarkerIsGone) {
    for (const bool withModule : {false, true}) {
        SCOPED_TRACE(withModule ? "module without its page guard" : "no module");
        TempFolder copy;
        const std::filesystem::path program = copy / "sorvhelp";
        std::filesystem::copy_file(ViewerProgram, program);
        if (withModule) {
            std::filesystem::copy_file(EngineModule, copy / EngineModule.filename());
        }
        ViewerOptions options;
        options.Program = program;
        Viewer viewer(Display, Host, options);
        ASSERT_NE(viewer.Window(), 0u);
        // The box is a second window of the program.
        ASSERT_TRUE(Display.X().WaitForWindowCount("SorvHelp", 2, 15s));
        EXPECT_TRUE(viewer.Program.IsRunning());
        EXPECT_FALSE(std::filesystem::exists(Host.DataFile("HelpRunning.dat")));
        const HostResult result = SendCommand(Host.Data.string(), CloseRequest{}, {true, 1500ms});
        EXPECT_EQ(result.Outcome, HostOutcome::NotTaken) << result.Message;
        EXPECT_TRUE(viewer.Program.IsRunning());
        viewer.Program.Kill();
    }
}

// Started from a desktop whose accessibility bus is gone, or with no session bus at all, the viewer
// and the engine's page process print nothing on the terminal while a page is shown and closed.
TEST_F(ViewerLifeTest, NoAccessibilityBusPrintsNothingOnTheTerminal) {
    HostFolders::InstallManual(Host.Program);
    TempFolder scratch;
    const std::string gone = "unix:path=" + (scratch / "gone").string();
    struct Row {
        const char* Name;
        std::map<std::string, std::string> Environment;
    };
    const Row rows[] = {
        {"an accessibility bus that is gone", {{"AT_SPI_BUS_ADDRESS", gone}}},
        {"no session bus", {{"DBUS_SESSION_BUS_ADDRESS", gone}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::filesystem::path output = scratch / "terminal.txt";
        std::filesystem::remove(output);
        ViewerOptions options;
        options.OutputFile = output;
        options.Environment = row.Environment;
        Viewer viewer(Display, Host, options);
        ASSERT_NE(viewer.Window(), 0u);
        ASSERT_TRUE(Host.Send("1 2 15 0 0"));
        const std::string page = FileUrl(Host.Program / "DataEN/Help/EN015.htm");
        EXPECT_EQ(viewer.WaitForUrl(page), page);
        ASSERT_TRUE(Host.Send("2"));
        EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
        EXPECT_EQ(ReadFile(output), "");
    }
}

// A data folder two users share: the host writes its command readable as its umask allows, and a
// command the viewer's user cannot read stays for its host, who is told it was not taken.
TEST_F(ViewerLifeTest, ACommandTheViewerCannotReadIsNotTakenAndTheHostIsToldSo) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the viewer as another user";
    }
    const std::optional<UserIds> nobody = LookUpUser("nobody");
    ASSERT_TRUE(nobody);
    TempFolder::Chmod(Host.Root.Root(), 0755);
    TempFolder::Chmod(Host.Data, 0777);
    HostFolders::InstallManual(Host.Program);
    ViewerOptions options;
    options.Uid = nobody->Uid;
    options.Gid = nobody->Gid;
    Viewer viewer(Display, Host, options);
    ASSERT_NE(viewer.Window(), 0u);

    const mode_t saved = umask(077);
    const HostResult unread =
        SendCommand(Host.Data.string(), ShowPageRequest{EnglishLanguageCode, 10, 0, 0}, {true, 1s});
    umask(022);
    EXPECT_EQ(unread.Outcome, HostOutcome::NotTaken) << unread.Message;
    EXPECT_FALSE(std::filesystem::exists(Host.DataFile("CmdHelp.dat")));
    const HostResult read =
        SendCommand(Host.Data.string(), ShowPageRequest{EnglishLanguageCode, 11, 0, 0}, {true, 3s});
    umask(saved);
    EXPECT_TRUE(read.Ok()) << read.Message;
    const std::string page = FileUrl(Host.Program / "DataEN/Help/EN011.htm");
    EXPECT_EQ(viewer.WaitForUrl(page), page);
}

// The orderings at the edges of a viewer's life, each with the answers a host gets and what is on
// the screen after them. SORVHELP_ORDERINGS_BUILD names another build folder whose viewer and tool
// the rows drive instead (LD_LIBRARY_PATH picks its host library), to compare two builds.
class OrderingTest : public ViewerLifeTest {
  public:
    using ViewerLifeTest::Display;
    using ViewerLifeTest::Host;

    static std::filesystem::path Build() {
        const char* other = std::getenv("SORVHELP_ORDERINGS_BUILD");
        return other != nullptr && *other != '\0' ? std::filesystem::path(other)
                                                  : ViewerProgram.parent_path();
    }

    OrderingTest() {
        HostFolders::InstallManual(Host.Program);
        Tool.Environment = Display.Environment();
        for (const auto& [name, value] : Bus.Environment()) {
            Tool.Environment[name] = value;
        }
        Tool.Environment["XDG_CONFIG_HOME"] = Host.Config.string();
        Tool.Environment["SORVHELP_VIEWER"] = (Build() / "sorvhelp").string();
        Tool.OutputFile = Scratch / "output";
    }

    // The tool run to its end; the viewer it starts lists its pages on inspectorPort.
    ToolRun Run(std::vector<std::string> arguments, int inspectorPort = 0,
                std::vector<std::string> unset = {}) {
        Process tool = Start(std::move(arguments), inspectorPort, std::move(unset));
        const std::optional<ExitStatus> status = tool.WaitForExit(30s);
        EXPECT_TRUE(status) << "the tool did not end within 30 s";
        return {status.value_or(tool.Kill()), ReadFile(Tool.OutputFile).value_or("")};
    }
    Process Start(std::vector<std::string> arguments, int inspectorPort = 0,
                  std::vector<std::string> unset = {}) {
        ProcessOptions options = Tool;
        arguments.insert(arguments.begin(), (Build() / "sorvhelpctl").string());
        options.Argv = std::move(arguments);
        options.UnsetEnvironment = std::move(unset);
        if (inspectorPort != 0) {
            options.Environment["WEBKIT_INSPECTOR_HTTP_SERVER"] =
                "127.0.0.1:" + std::to_string(inspectorPort);
        }
        std::filesystem::remove(options.OutputFile);
        return Process(options);
    }
    // The tool's environment in this process too, for the C interface, which starts the viewer
    // from here; put back as it was at the end.
    void UseToolEnvironment(int inspectorPort) {
        std::map<std::string, std::string> wanted = Tool.Environment;
        wanted["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:" + std::to_string(inspectorPort);
        for (const auto& [name, value] : wanted) {
            if (!Saved.contains(name)) {
                const char* old = std::getenv(name.c_str());
                Saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            }
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~OrderingTest() override {
        for (const auto& [name, value] : Saved) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    std::string Page(int page) const { return FileUrl(InstalledPage(Host.Program, false, page)); }
    // Whether one viewer window is on the screen, showing the page on inspectorPort.
    bool Shows(int page, int inspectorPort) {
        return Display.X().WaitForWindowCount("SorvHelp", 1, 15s) &&
               WaitForUrl(inspectorPort, Page(page), 15s) == Page(page);
    }
    // Whether no viewer runs nor is on the screen, after a pause a late viewer would show up in
    // and a closing one end in.
    bool NoViewerAfter(Milliseconds pause) {
        usleep(static_cast<useconds_t>(pause.count() * 1000));
        const std::vector<AdoptedViewer> viewers = AdoptedViewers();
        return Display.X().FindWindows("SorvHelp").empty() &&
               !ViewerIsRunning(Host.Data.string()) &&
               std::all_of(viewers.begin(), viewers.end(),
                           [](const AdoptedViewer& viewer) { return viewer.Ended; });
    }

    const AdoptingViewers Adopting;
    TempFolder Scratch;
    SessionBus Bus;
    ProcessOptions Tool;
    std::map<std::string, std::optional<std::string>> Saved;
};

struct Ordering {
    const char* Name;
    void (*Run)(OrderingTest& test);
};

// A row is named by its name, in a failure as in the test's own name.
void PrintTo(const Ordering& row, std::ostream* out) {
    *out << row.Name;
}

class Orderings : public OrderingTest, public ::testing::WithParamInterface<Ordering> {};

// What a quick start gives: its seconds are the call's real wait.
const std::regex NotTakenWhileStarting(
    "sorvhelpctl: the command was not taken within 0\\.0[0-9]+ s and was withdrawn; a viewer is "
    "being started but does not hold the data folder yet\n");

const Ordering OrderingRows[] = {
    {"CloseThenShowWithStart",
     [](OrderingTest& test) {
         const int first = FreeTcpPort();
         EXPECT_EQ(test.Run({"show", "--page", "1", "--start", "--timeout", "20"}, first).Status,
                   (ExitStatus{0, 0}));
         ASSERT_TRUE(test.Shows(1, first));
         const int second = FreeTcpPort();
         const ToolRun closed = test.Run({"close"});
         const ToolRun shown =
             test.Run({"show", "--page", "15", "--start", "--timeout", "20"}, second);
         EXPECT_EQ(closed.Status, (ExitStatus{0, 0}));
         EXPECT_EQ(closed.Output, "");
         EXPECT_EQ(shown.Status, (ExitStatus{0, 0}));
         EXPECT_EQ(shown.Output, "");
         EXPECT_TRUE(test.Shows(15, second));
     }},
    {"CloseThenShowWithStartThroughTheLibrary",
     [](OrderingTest& test) {
         char message[512] = "";
         const int first = FreeTcpPort();
         test.UseToolEnvironment(first);
         EXPECT_EQ(sorvhelp_show_page(nullptr, 2, 1, 0, 0, 1, 20000, message, sizeof message),
                   SORVHELP_OK)
             << message;
         ASSERT_TRUE(test.Shows(1, first));
         const int second = FreeTcpPort();
         test.UseToolEnvironment(second);
         EXPECT_EQ(sorvhelp_close(nullptr, 5000, message, sizeof message), SORVHELP_OK);
         EXPECT_EQ(sorvhelp_show_page(nullptr, 2, 15, 0, 0, 1, 20000, message, sizeof message),
                   SORVHELP_OK);
         EXPECT_STREQ(message, "");
         EXPECT_TRUE(test.Shows(15, second));
     }},
    {"ShortStartThenClose",
     [](OrderingTest& test) {
         const ToolRun started = test.Run({"show", "--page", "1", "--start", "--timeout", "0.001"});
         const ToolRun closed = test.Run({"close"});
         EXPECT_EQ(started.Status, (ExitStatus{1, 0}));
         EXPECT_TRUE(std::regex_match(started.Output, NotTakenWhileStarting)) << started.Output;
         EXPECT_EQ(closed.Status, (ExitStatus{0, 0}));
         EXPECT_EQ(closed.Output, "");
         EXPECT_TRUE(test.NoViewerAfter(10s));
     }},
    {"TwoClosesAtOnce",
     [](OrderingTest& test) {
         EXPECT_EQ(test.Run({"show", "--page", "1", "--start", "--timeout", "20"}).Status,
                   (ExitStatus{0, 0}));
         ASSERT_TRUE(test.Display.X().WaitForWindowCount("SorvHelp", 1, 15s));
         const auto begun = std::chrono::steady_clock::now();
         Process one = test.Start({"close", "--timeout", "10"});
         Process two = test.Start({"close", "--timeout", "10"});
         EXPECT_EQ(one.WaitForExit(15s), (ExitStatus{0, 0}));
         EXPECT_EQ(two.WaitForExit(15s), (ExitStatus{0, 0}));
         EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
         EXPECT_TRUE(test.NoViewerAfter(5s));
     }},
    {"ShowOvertakenByAClose",
     [](OrderingTest& test) {
         EXPECT_EQ(test.Run({"show", "--page", "1", "--start", "--timeout", "20"}).Status,
                   (ExitStatus{0, 0}));
         ASSERT_TRUE(test.Display.X().WaitForWindowCount("SorvHelp", 1, 15s));
         const std::vector<AdoptedViewer> viewers = AdoptedViewers();
         ASSERT_EQ(viewers.size(), 1u);
         // The viewer is held still while another host's close and then this show wait, so that
         // the close is taken first.
         kill(viewers.front().Pid, SIGSTOP);
         test.Host.Put("2");
         const auto begun = std::chrono::steady_clock::now();
         Process show = test.Start({"show", "--page", "15", "--timeout", "10"});
         usleep(300'000);
         kill(viewers.front().Pid, SIGCONT);
         EXPECT_EQ(show.WaitForExit(15s), (ExitStatus{1, 0}));
         EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
         EXPECT_EQ(ReadFile(test.Tool.OutputFile).value_or(""),
                   "sorvhelpctl: the viewer closed before it took the command: no viewer runs (no "
                   "HelpRunning.dat), so the command will not be carried out\n");
         EXPECT_TRUE(test.NoViewerAfter(5s));
         EXPECT_FALSE(std::filesystem::exists(test.Host.DataFile("CmdHelp.dat")));
     }},
    {"KilledHostThenStart",
     [](OrderingTest& test) {
         // A host waits on its close while another starts a viewer, and is killed.
         int error = 0;
         std::optional<FileLock> starting =
             FileLock::Acquire(test.Host.DataFile(".HelpStart.lock"), 0ms, error);
         ASSERT_TRUE(starting);
         Process closing = test.Start({"close", "--timeout", "20"});
         ASSERT_TRUE(WaitUntil(
             [&] { return std::filesystem::exists(test.Host.DataFile("CmdHelp.dat")); }, 5s));
         closing.Kill(0ms);
         starting.reset();
         ASSERT_EQ(ReadFile(test.Host.DataFile("CmdHelp.dat")), "2");
         const int port = FreeTcpPort();
         const ToolRun shown =
             test.Run({"show", "--page", "15", "--start", "--timeout", "20"}, port);
         EXPECT_EQ(shown.Status, (ExitStatus{0, 0}));
         EXPECT_EQ(shown.Output, "");
         EXPECT_TRUE(test.Shows(15, port));
         usleep(1'000'000);
         EXPECT_TRUE(ViewerIsRunning(test.Host.Data.string()));
     }},
    {"LeftCloseThenAViewerStartedByHand",
     [](OrderingTest& test) {
         test.Host.Put("2");
         usleep(300'000);
         ViewerOptions options;
         options.Program = OrderingTest::Build() / "sorvhelp";
         Viewer viewer(test.Display, test.Host, options);
         ASSERT_NE(viewer.Window(), 0u);
         usleep(1'000'000);
         EXPECT_TRUE(viewer.Program.IsRunning());
         EXPECT_FALSE(std::filesystem::exists(test.Host.DataFile("CmdHelp.dat")));
         const ToolRun shown = test.Run({"show", "--page", "15", "--timeout", "10"});
         EXPECT_EQ(shown.Status, (ExitStatus{0, 0}));
         EXPECT_EQ(shown.Output, "");
         EXPECT_EQ(viewer.WaitForUrl(test.Page(15), 10s), test.Page(15));
     }},
    {"NoDisplay",
     [](OrderingTest& test) {
         const std::string line = "sorvhelp: cannot open a display: DISPLAY is not set\n";
         ProcessOptions viewer = test.Tool;
         viewer.Argv = {(OrderingTest::Build() / "sorvhelp").string()};
         viewer.UnsetEnvironment = {"DISPLAY"};
         std::filesystem::remove(viewer.OutputFile);
         EXPECT_EQ(RunToEnd(viewer, 20s), (ExitStatus{1, 0}));
         EXPECT_EQ(ReadFile(viewer.OutputFile).value_or(""), line);

         auto begun = std::chrono::steady_clock::now();
         const ToolRun shown =
             test.Run({"show", "--page", "3", "--start", "--timeout", "20"}, 0, {"DISPLAY"});
         EXPECT_LT(std::chrono::steady_clock::now() - begun, 3s);
         EXPECT_EQ(shown.Status, (ExitStatus{1, 0}));
         EXPECT_EQ(shown.Output, "sorvhelpctl: the viewer " +
                                     (OrderingTest::Build() / "sorvhelp").string() +
                                     " ended before it served the data folder " +
                                     test.Host.Data.string() + ", with exit status 1: " + line);

         begun = std::chrono::steady_clock::now();
         const ToolRun previewed =
             test.Run({"preview", (SampleManual / "DataEN" / "Help").string()}, 0, {"DISPLAY"});
         EXPECT_LT(std::chrono::steady_clock::now() - begun, 3s);
         EXPECT_EQ(previewed.Status, (ExitStatus{1, 0}));
         EXPECT_TRUE(std::regex_match(
             previewed.Output,
             std::regex("sorvhelpctl preview: the viewer .* ended before it served the data "
                        "folder .*/data, with exit status 1: sorvhelp: cannot open a display: "
                        "DISPLAY is not set\n")))
             << previewed.Output;
         EXPECT_TRUE(test.NoViewerAfter(0s));
     }},
    {"AnotherDataFolder",
     [](OrderingTest& test) {
         const std::filesystem::path other = test.Host.Root.MakeDir("other");
         const int port = FreeTcpPort();
         test.UseToolEnvironment(port);
         char message[512] = "";
         EXPECT_EQ(
             sorvhelp_show_page(other.c_str(), 2, 15, 0, 0, 1, 20000, message, sizeof message),
             SORVHELP_OK)
             << message;
         EXPECT_TRUE(test.Shows(15, port));
         int running = 0;
         EXPECT_EQ(sorvhelp_is_running(other.c_str(), &running, message, sizeof message),
                   SORVHELP_OK);
         EXPECT_EQ(running, 1);
         EXPECT_EQ(sorvhelp_is_running(nullptr, &running, message, sizeof message), SORVHELP_OK);
         EXPECT_EQ(running, 0);
         EXPECT_EQ(sorvhelp_close(other.c_str(), 5000, message, sizeof message), SORVHELP_OK);
     }},
};

TEST_P(Orderings, GiveTheirAnswerAndScreen) {
    GetParam().Run(*this);
    // Whatever the row left running is closed, as a host would at its end.
    char message[512];
    sorvhelp_close(nullptr, 5000, message, sizeof message);
}

INSTANTIATE_TEST_SUITE_P(Edges, Orderings, ::testing::ValuesIn(OrderingRows),
                         [](const auto& row) { return std::string(row.param.Name); });

} // namespace
} // namespace e2e
