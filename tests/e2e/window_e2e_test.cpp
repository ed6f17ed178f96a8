#include "viewer_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace e2e {
namespace {

// A screen on which the design bounds fit, so that the window manager has no reason to move it.
class WindowTest : public ::testing::Test {
  protected:
    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
};

TEST_F(WindowTest, OpensAtItsDesignBoundsAboveOtherWindowsWithAnEmptyView) {
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(Display.X().WaitForCaption(window, "Titre", 5s));
    EXPECT_EQ(viewer.WaitForCaptions(FrenchCaptions), FrenchCaptions);
    EXPECT_TRUE(Display.X().WaitForBounds(window, Bounds{327, 157, 558, 440}, 5s))
        << Display.X().OuterBounds(window).value_or(Bounds{});
    EXPECT_TRUE(Display.X().IsAbove(window));
    // The view is created once the window has been drawn.
    EXPECT_EQ(viewer.WaitForUrl("about:blank"), "about:blank");
    EXPECT_EQ(viewer.Urls(), std::vector<std::string>{"about:blank"});
    // The file has to exist and be empty: a missing one reads as nothing, which does not equal "".
    EXPECT_EQ(ReadFile(Host.DataFile("HelpRunning.dat")), "");
}

// At 96 dpi the design bounds stand as they are, also on a screen they reach past: only bounds
// grown for another dpi are brought onto the screen.
TEST(SmallScreenWindowTest, OpensAtTheDesignBoundsPastTheScreensEdgesAt96Dpi) {
    DisplayOptions screen = Screen(800, 600);
    // A window manager may keep a window on the screen of its own accord.
    screen.WindowManager = false;
    VirtualDisplay display(screen);
    HostFolders host;
    Viewer viewer(display, host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(display.X().WaitForBounds(window, Bounds{327, 157, 558, 440}, 5s))
        << display.X().OuterBounds(window).value_or(Bounds{});
}

// The engine draws its first page a moment after the window is mapped; the view's place shows
// the page's white before it, never the toolbar's grey.
TEST_F(WindowTest, TheViewAreaIsThePagesWhiteFromTheFirstFrame) {
    TempFolder shots;
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    for (int shot = 0; shot < 3; ++shot) {
        SCOPED_TRACE(shot);
        const std::filesystem::path image = shots / ("view" + std::to_string(shot) + ".png");
        const std::filesystem::path colours = shots / "colours.txt";
        ProcessOptions capture;
        capture.Argv = {"import", "-window",       std::to_string(window),
                        "-crop",  "500x300+20+60", image.string()};
        capture.Environment["DISPLAY"] = Display.Name();
        ASSERT_EQ(RunToEnd(capture, 10s), (ExitStatus{0, 0}));
        ProcessOptions count;
        count.Argv = {"convert", image.string(), "-format", "%c", "histogram:info:-"};
        count.OutputFile = colours;
        std::filesystem::remove(colours);
        ASSERT_EQ(RunToEnd(count, 10s), (ExitStatus{0, 0}));
        const std::string histogram = ReadFile(colours).value_or("");
        EXPECT_EQ(std::atoi(histogram.c_str()), 500 * 300) << histogram;
        EXPECT_NE(histogram.find("(255,255,255)"), std::string::npos) << histogram;
    }
}

TEST_F(WindowTest, WindowManagerCloseEndsTheProgramWithResultZero) {
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    // The bounds are saved at closing, so the window has to be in its place before the request for
    // HelpPrefs.dat to hold these four numbers.
    ASSERT_TRUE(Display.X().WaitForBounds(window, Bounds{327, 157, 558, 440}, 5s));
    Display.X().RequestClose(window);
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_FALSE(std::filesystem::exists(Host.DataFile("HelpRunning.dat")));
    EXPECT_EQ(ReadFile(Host.DataFile("HelpPrefs.dat")), "327 157 558 440");
}

TEST_F(WindowTest, CommandLineArgumentsChangeNothing) {
    HostFolders::InstallManual(Host.Program);
    ViewerOptions options;
    // "1 2 15" reads like the start of a page command, and the last two like a request for another
    // size. The design bounds and the page of the later command show that neither took effect.
    options.Arguments = {"--help", "1", "2", "15", "--display=:999", "-geometry", "9x9"};
    Viewer viewer(Display, Host, options);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(Display.X().WaitForBounds(window, Bounds{327, 157, 558, 440}, 5s));
    ASSERT_TRUE(Host.Send("1 1 4 0 0"));
    EXPECT_EQ(viewer.WaitForUrl(FileUrl(Host.Program / "DataFR/Aide/FR004.htm")),
              FileUrl(Host.Program / "DataFR/Aide/FR004.htm"));
}

} // namespace
} // namespace e2e
