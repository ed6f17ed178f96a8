// The writer's preview: a folder of pages shown by `sorvhelpctl preview` in a viewer of its own,
// with the host's settings and data folder left as they were, and nothing left once it ends.
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>

using namespace e2e;

namespace {

// Every file under a folder with its content: what "left as it was" compares.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        files[entry.path().lexically_relative(folder).string()] =
            entry.is_regular_file() ? ReadFile(entry.path()).value_or("?") : "(folder)";
    }
    return files;
}

struct PreviewEnd {
    const char* Name;
    // How the writer ends the preview: closes the window, or presses Ctrl+C in its terminal.
    bool Interrupt;
};

// A row is named by its name, in a failure as in the test's own name.
void PrintTo(const PreviewEnd& row, std::ostream* out) {
    *out << row.Name;
}

class PreviewTest : public ::testing::TestWithParam<PreviewEnd> {
  protected:
    // The viewer the preview starts is detached; adopted here, so that the test sees it end and
    // a failed test leaves none behind.
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override {
        if (ViewerPid > 0 && kill(ViewerPid, 0) == 0) {
            kill(ViewerPid, SIGKILL);
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
    SessionBus Bus;
    TempFolder Temporary{"sorvhelp-preview-tmp-"};
    TempFolder Writer{"sorvhelp-writer-"};
    pid_t ViewerPid = -1;
};

TEST_P(PreviewTest, ShowsAFolderOfPagesAndLeavesNothingBehind) {
    // The host's own settings and data folder, as a host wrote them.
    HostFolders::InstallManual(Host.Program);
    WriteFile(Host.DataFile("HelpPrefs.dat"), "10 10 500 400");
    const auto settingsBefore = Snapshot(Host.Config);
    const auto dataBefore = Snapshot(Host.Data);
    // The writer's pages: one language folder under a name of its own.
    const std::filesystem::path pages = Writer / "my pages";
    std::filesystem::copy(SampleManual / "DataEN/Help", pages);

    const int inspectorPort = FreeTcpPort();
    ProcessOptions options;
    options.Argv = {(ViewerProgram.parent_path() / "sorvhelpctl").string(),
                    "preview",
                    pages.string(),
                    "--page",
                    "15",
                    "--anchor",
                    "2"};
    options.Environment = Display.Environment();
    for (const auto& [name, value] : Bus.Environment()) {
        options.Environment[name] = value;
    }
    options.Environment["XDG_CONFIG_HOME"] = Host.Config.string();
    options.Environment["SORVHELP_VIEWER"] = ViewerProgram.string();
    options.Environment["TMPDIR"] = Temporary.Root().string();
    options.Environment["WEBKIT_INSPECTOR_HTTP_SERVER"] =
        "127.0.0.1:" + std::to_string(inspectorPort);
    options.OutputFile = Writer / "output";
    Process preview(options);

    const std::optional<WindowId> window = Display.X().WaitForWindow("SorvHelp", 20s);
    ASSERT_TRUE(window);
    ViewerPid = Display.X().WindowPid(*window).value_or(-1);
    ASSERT_GT(ViewerPid, 0);
    // The page asked for, from the writer's folder placed in a private program folder.
    const std::optional<std::string> shown = WaitForUrl(
        inspectorPort,
        [](const std::string& url) { return url.ends_with("/DataEN/Help/EN015.htm#L002"); }, 15s);
    ASSERT_TRUE(shown) << ReadFile(Writer / "output").value_or("");
    EXPECT_TRUE(shown->starts_with("file://" + Temporary.Root().string() + "/sorvhelp-preview-"))
        << *shown;

    // The writer edits the page shown, and F5 shows it as it now is: here it sends the view on.
    std::string edited = ReadFile(pages / "EN015.htm").value_or("");
    const std::size_t head = edited.find("<head>");
    ASSERT_NE(head, std::string::npos);
    edited.insert(head + 6, "<meta http-equiv=\"refresh\" content=\"0; url=EN016.htm\">");
    WriteFile(pages / "EN015.htm", edited);
    Display.X().PressKey("F5");
    EXPECT_TRUE(WaitForUrl(
        inspectorPort,
        [](const std::string& url) { return url.ends_with("/DataEN/Help/EN016.htm"); }, 10s));

    if (GetParam().Interrupt) {
        preview.Signal(SIGINT);
    } else {
        Display.X().RequestClose(*window);
    }
    // As a shell reports a command that Ctrl+C ended.
    EXPECT_EQ(preview.WaitForExit(15s), (ExitStatus{GetParam().Interrupt ? 130 : 0, 0}))
        << ReadFile(Writer / "output").value_or("");
    EXPECT_TRUE(Display.X().WaitForGone(*window, 5s));
    // The viewer has ended: reaped by the preview, which watches it as its parent, or a zombie of
    // this process reaped here.
    int status = 0;
    const pid_t reaped = waitpid(ViewerPid, &status, 0);
    EXPECT_TRUE(reaped == ViewerPid || (reaped < 0 && errno == ECHILD && kill(ViewerPid, 0) != 0))
        << reaped;
    ViewerPid = -1;
    EXPECT_EQ(Snapshot(Temporary.Root()), (std::map<std::string, std::string>{}));
    EXPECT_EQ(Snapshot(Host.Config), settingsBefore);
    EXPECT_EQ(Snapshot(Host.Data), dataBefore);
    EXPECT_TRUE(std::filesystem::exists(pages / "EN015.htm"));
}

// A folder the viewer would show nothing of is refused before any window opens.
TEST(PreviewRefusal, AFolderWithNoPageOrNoManualIsAnErrorBeforeAnyWindow) {
    TempFolder writer{"sorvhelp-writer-"};
    std::filesystem::create_directories(writer / "empty");
    std::filesystem::create_directories(writer / "no probe");
    WriteFile(writer / "no probe" / "EN003.htm", "<title>3</title>");
    WriteFile(writer / "a page.htm", "<title>3</title>");
    const struct {
        std::string Folder;
        std::string Said;
    } refusals[] = {
        {(writer / "empty").string(), " is not a manual: it holds neither DataFR/Aide nor "
                                      "DataEN/Help, nor pages of either language"},
        {(writer / "no probe").string(), " has no EN500.htm, the probe: without it the viewer "
                                         "shows the web site's pages instead of these; add it"},
        {(writer / "absent").string(), " does not exist"},
        {(writer / "a page.htm").string(), " is a file, not a folder"},
    };
    int run = 0;
    for (const auto& refusal : refusals) {
        const std::filesystem::path output = writer / ("output" + std::to_string(++run));
        ProcessOptions options;
        options.Argv = {(ViewerProgram.parent_path() / "sorvhelpctl").string(), "preview",
                        refusal.Folder};
        // No display: a window could not open even if one were tried.
        options.Environment["DISPLAY"] = "";
        options.Environment["SORVHELP_VIEWER"] = "/nonexistent/viewer";
        options.OutputFile = output;
        Process preview(options);
        EXPECT_EQ(preview.WaitForExit(10s), (ExitStatus{1, 0})) << refusal.Folder;
        EXPECT_EQ(ReadFile(output).value_or(""),
                  "sorvhelpctl preview: " + refusal.Folder + refusal.Said + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, PreviewTest,
                         ::testing::Values(PreviewEnd{"WindowClosed", false},
                                           PreviewEnd{"Interrupted", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
