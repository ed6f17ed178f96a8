#include "viewer_session.h"

#include "host/host_channel.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <memory>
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
    EXPECT_EQ(status.Status, (ExitStatus{0, 0}));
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

} // namespace
} // namespace e2e
