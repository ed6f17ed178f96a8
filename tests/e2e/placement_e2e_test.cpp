/*
 * Starts viewers on a virtual display and checks how the window's bounds are read from
 * HelpPrefs.dat, fitted to the screen and written back, and how HelpRunning.dat comes and goes
 * with a viewer. The tests act on the window through X or by host commands, then compare the
 * bounds shown with the exact text in the file. Order matters: a stored placement is written
 * before the viewer starts, and a folder watch is opened before the events it must catch. The
 * final save is looked at only once the viewer has exited.
 */
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace e2e {
namespace {

// Left, top, width and height with one blank between them and nothing after: the files are
// compared with this text character for character.
std::string Text(const Bounds& b) {
    return std::to_string(b.Left) + " " + std::to_string(b.Top) + " " + std::to_string(b.Width) +
           " " + std::to_string(b.Height);
}

// An 800 by 600 screen, on which stored placements are brought back into view.
class PlacementTest : public ::testing::Test {
  protected:
    VirtualDisplay Display{Screen(800, 600)};
    HostFolders Host;

    // No value means the file is missing, which the tests tell apart from a file with other text.
    std::optional<std::string> Prefs() { return ReadFile(Host.DataFile("HelpPrefs.dat")); }
};

TEST_F(PlacementTest, RestoresStoredBoundsBroughtOntoTheScreen) {
    struct Row {
        const char* Name;
        const char* Stored;
        Bounds Expected;
    };
    // Size is settled before position. "700 500 558 440" keeps its size and moves to 800 - 558 =
    // 242 and 600 - 440 = 160; "100 50 120 90" keeps its corner and grows to the minimum of 200 by
    // 150.
    const Row rows[] = {
        {"smaller than the minimum", "100 50 120 90", {100, 50, 200, 150}},
        {"past the right and bottom edges", "700 500 558 440", {242, 160, 558, 440}},
        {"edges on the screen's edges", "242 160 558 440", {242, 160, 558, 440}},
        {"negative position", "-30 -10 558 440", {0, 0, 558, 440}},
        {"larger than the screen", "0 0 900 700", {0, 0, 800, 600}},
        {"right of the screen", "900 -5 300 200", {500, 0, 300, 200}},
        {"one number per line", "10\r\n20\r\n300\r\n400\r\n", {10, 20, 300, 400}},
        {"tabs and blanks", "\t30   40\t\t300 200 trailing", {30, 40, 300, 200}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        WriteFile(Host.DataFile("HelpPrefs.dat"), row.Stored);
        // Watching starts before the viewer does, so a save made during startup is seen; missed,
        // it would make the check below expect the stored text.
        FolderEvents events(Host.Data);
        Viewer viewer(Display, Host);
        const WindowId window = viewer.Window();
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(Display.X().WaitForBounds(window, row.Expected, 5s))
            << Display.X().OuterBounds(window).value_or(Bounds{});
        // While the window is open the file is either left as stored or replaced with the bounds
        // the window has, never with others.
        const std::vector<std::string> seen = events.Collect(1s);
        const bool replaced =
            std::find(seen.begin(), seen.end(), "MOVED_TO HelpPrefs.dat") != seen.end();
        EXPECT_EQ(Prefs(), replaced ? Text(row.Expected) : std::string(row.Stored))
            << testing::PrintToString(seen);
        ASSERT_TRUE(Host.Send("2"));
        EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
        // After the close the file holds the fitted bounds in the plain form, even for rows stored
        // with tabs, line ends or trailing words.
        EXPECT_EQ(Prefs(), Text(row.Expected));
    }
}

TEST_F(PlacementTest, ResizeWritesTheBoundsWhileAMoveWaitsForTheClose) {
    WriteFile(Host.DataFile("HelpPrefs.dat"), "100 100 400 300");
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Display.X().WaitForBounds(window, Bounds{100, 100, 400, 300}, 5s));

    Display.X().ResizeTo(window, 500, 350);
    ASSERT_TRUE(Display.X().WaitForBounds(window, Bounds{100, 100, 500, 350}, 5s));
    EXPECT_TRUE(WaitUntil([&] { return Prefs() == "100 100 500 350"; }, 3s)) << *Prefs();

    Display.X().MoveTo(window, 150, 120);
    ASSERT_TRUE(Display.X().WaitForBounds(window, Bounds{150, 120, 500, 350}, 5s));
    // Leaves time for a save that must not come: the file keeps 100 100 although the window is
    // already at 150 120.
    usleep(500'000);
    EXPECT_EQ(Prefs(), "100 100 500 350");

    Display.X().RequestClose(window);
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_EQ(Prefs(), "150 120 500 350");
}

TEST_F(PlacementTest, BothWaysOfClosingRemoveTheMarkerBeforeSavingOnce) {
    for (const bool byCommand : {false, true}) {
        SCOPED_TRACE(byCommand ? "close command" : "window manager's close");
        Viewer viewer(Display, Host);
        const WindowId window = viewer.Window();
        ASSERT_NE(window, 0u);
        // The first pass starts with no stored file, so the viewer's first save is awaited here
        // and stays out of the events watched next. On the second pass the file left by the first
        // is already there.
        ASSERT_TRUE(WaitUntil([&] { return Prefs().has_value(); }, 5s));
        FolderEvents events(Host.Data);
        if (byCommand) {
            Host.Put("2");
        } else {
            Display.X().RequestClose(window);
        }
        EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
        std::vector<std::string> seen = events.Collect();
        // Files are written under a temporary name and renamed into place.
        std::erase_if(seen, [](const std::string& e) {
            // An event reads as a kind, a blank and a name, so " ." finds names that begin with a
            // dot. Events of the command file are dropped too, so that one expected list fits both
            // ways of closing.
            return e.find("CmdHelp.dat") != e.npos || e.find(" .") != e.npos;
        });
        // Resizes before the close may write the file too; from the marker's removal on, the
        // placement is written once.
        const auto removal = std::find(seen.begin(), seen.end(), "DELETE HelpRunning.dat");
        EXPECT_EQ(std::vector<std::string>(removal, seen.end()),
                  (std::vector<std::string>{"DELETE HelpRunning.dat", "MOVED_TO HelpPrefs.dat"}))
            << ::testing::PrintToString(seen);
    }
}

TEST_F(PlacementTest, KilledViewerLeavesItsMarkerForTheNextOneToTruncate) {
    {
        Viewer killed(Display, Host);
        ASSERT_NE(killed.Window(), 0u);
        // SIGKILL cannot be caught, so the viewer gets no chance to remove its marker.
        killed.Program.Signal(SIGKILL);
        ASSERT_TRUE(killed.Program.WaitForExit(5s));
    }
    ASSERT_TRUE(std::filesystem::exists(Host.DataFile("HelpRunning.dat")));
    // Gives the marker some content, so that truncation by the next viewer can be seen.
    WriteFile(Host.DataFile("HelpRunning.dat"), "left by a killed viewer");

    Viewer next(Display, Host);
    ASSERT_NE(next.Window(), 0u);
    EXPECT_EQ(ReadFile(Host.DataFile("HelpRunning.dat")), "");
    ASSERT_TRUE(Host.Send("2"));
    EXPECT_EQ(next.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_FALSE(std::filesystem::exists(Host.DataFile("HelpRunning.dat")));
}

// The viewer runs as an unprivileged user whose data folder it may read but not write.
TEST_F(PlacementTest, UnwritableDataFolderStillGivesAWorkingWindow) {
    ViewerOptions options;
    // Root is not held back by permission bits, so under root the viewer runs as another user,
    // with the root folder opened to 0755 for it to read. Otherwise taking the write bits off the
    // data folder is enough.
    if (geteuid() == 0) {
        const std::optional<UserIds> nobody = LookUpUser("nobody");
        ASSERT_TRUE(nobody);
        options.Uid = nobody->Uid;
        options.Gid = nobody->Gid;
        TempFolder::Chmod(Host.Root.Root(), 0755);
    } else {
        TempFolder::Chmod(Host.Data, 0555);
    }
    HostFolders::InstallManual(Host.Program);
    Viewer viewer(Display, Host, options);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(Display.X().WaitForCaption(window, "Titre", 3s));
    EXPECT_FALSE(std::filesystem::exists(Host.DataFile("HelpRunning.dat")));
    // Nothing is stored here, so only the default size of 558 by 440 is checked, wherever the
    // window is placed.
    ASSERT_TRUE(Display.X().WaitForBounds(
        window, [](const Bounds& b) { return b.Width == 558 && b.Height == 440; }, 5s));

    // Puts a known page on show first, so that a command carried out by mistake would appear as
    // another address.
    viewer.Click("Index");
    const std::string index = FileUrl(Host.Program / "DataFR/Aide/FR004.htm");
    EXPECT_EQ(viewer.WaitForUrl(index), index);

    // A command it cannot delete is not carried out, so it is never carried out twice.
    Host.Put("1 2 15 0 0");
    usleep(1'000'000);
    EXPECT_EQ(viewer.Urls(), std::vector<std::string>{index});

    // Closed through the window manager, since a close command could not be deleted from this
    // folder either.
    Display.X().RequestClose(window);
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_FALSE(std::filesystem::exists(Host.DataFile("HelpPrefs.dat")));
}

// On a screen smaller than the minimum size the window fills the screen, and that counts as
// settled: its bounds are saved while it is open, not only at the close.
TEST(TinyScreenPlacementTest, BoundsFillingTheScreenAreSavedWhileOpen) {
    VirtualDisplay display{Screen(160, 120)};
    HostFolders host;
    // The stored 100 by 100 is below the minimum of 200 by 150, which itself does not fit, so the
    // window ends at the screen's 160 by 120.
    WriteFile(host.DataFile("HelpPrefs.dat"), "0 0 100 100");
    Viewer viewer(display, host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(display.X().WaitForBounds(window, Bounds{0, 0, 160, 120}, 5s))
        << display.X().OuterBounds(window).value_or(Bounds{});
    EXPECT_TRUE(host.WaitForDataFile("HelpPrefs.dat", "0 0 160 120", 3s))
        << ReadFile(host.DataFile("HelpPrefs.dat")).value_or("(none)");
    ASSERT_TRUE(host.Send("2"));
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_EQ(ReadFile(host.DataFile("HelpPrefs.dat")), "0 0 160 120");
}

} // namespace
} // namespace e2e
