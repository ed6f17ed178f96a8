/*
 * Checks how a placement, two position and two size numbers, is clamped, written, parsed and
 * judged, and how it travels through HelpPrefs.dat. The pure functions are driven by tables, one
 * row per case, while the file tests each work in a temporary folder of their own. Loading is
 * expected to chain the pure steps: parse the text, fill missing numbers from the caller's bounds,
 * then clamp to the screen. The tests that plant links or pipes, or make a write fail, call POSIX
 * functions and are left out on Windows.
 */
#include "placement/placement.h"

#include "support/printers.h"
#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>

namespace {

TEST(ClampToScreen, BringsStoredBoundsOntoTheScreen) {
    struct Row {
        const char* Name;
        Placement Stored;
        ScreenSize Screen;
        Placement Expected;
    };
    const ScreenSize svga{800, 600};
    // The size is settled first, raised to 200 by 150 and then cut to the screen, and the position
    // follows from it. For {700, 500, 558, 440}, 700 + 558 passes 800, so x becomes 800 - 558 =
    // 242 and y becomes 600 - 440 = 160. The INT_MAX rows rule out adding position and size in an
    // int, which would overflow.
    const Row rows[] = {
        {"too small", {100, 50, 120, 90}, svga, {100, 50, 200, 150}},
        {"past the right and bottom", {700, 500, 558, 440}, svga, {242, 160, 558, 440}},
        {"edges exactly on the screen's", {242, 160, 558, 440}, svga, {242, 160, 558, 440}},
        {"negative position", {-30, -10, 558, 440}, svga, {0, 0, 558, 440}},
        {"larger than the screen", {0, 0, 900, 700}, svga, {0, 0, 800, 600}},
        {"right edge and negative top", {900, -5, 300, 200}, svga, {500, 0, 300, 200}},
        {"minimum size exactly", {10, 10, 200, 150}, svga, {10, 10, 200, 150}},
        {"screen size exactly", {0, 0, 800, 600}, svga, {0, 0, 800, 600}},
        {"narrow screen takes a large width", {0, 0, 558, 440}, {160, 120}, {0, 0, 160, 120}},
        {"narrow screen wins over the minimum", {0, 0, 120, 90}, {160, 120}, {0, 0, 160, 120}},
        {"huge values", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, svga, {0, 0, 800, 600}},
        {"huge position", {INT_MAX, INT_MIN, 300, 200}, svga, {500, 0, 300, 200}},
        {"negative size", {10, 10, -5, INT_MIN}, svga, {10, 10, 200, 150}},
    };
    for (const Row& row : rows) {
        // The rows share one expectation, so the trace is what tells which of them failed.
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ClampToScreen(row.Stored, row.Screen), row.Expected);
    }
}

TEST(FormatPlacement, WritesSingleBlanksAndNoLineEnd) {
    EXPECT_EQ(FormatPlacement({327, 157, 558, 440}), "327 157 558 440");
    EXPECT_EQ(FormatPlacement({-8, -30, 200, 150}), "-8 -30 200 150");
    // The longest possible text: INT_MIN takes 11 characters, and 4 * 11 plus 3 blanks is 47.
    EXPECT_EQ(FormatPlacement({INT_MIN, INT_MIN, INT_MIN, INT_MIN}).size(), 47u);
}

TEST(ParsePlacement, ReadsAnyLayoutAndFillsGapsFromTheFallback) {
    struct Row {
        const char* Name;
        const char* Text;
        Placement Expected;
    };
    // Four different values, so a wrong result shows which field was filled from where. Reading
    // stops at the first thing that is no number: "10 x 30 40" keeps 10 and takes 157, 558 and 440
    // from here, ignoring the 30 and 40.
    const Placement current{327, 157, 558, 440};
    const Row rows[] = {
        {"written form", "1 2 300 400", {1, 2, 300, 400}},
        {"one per line", "1\n2\r\n300\n400\n", {1, 2, 300, 400}},
        {"tabs and blanks", "\t1   2\t\t300 400", {1, 2, 300, 400}},
        {"trailing junk", "1 2 300 400 garbage 9", {1, 2, 300, 400}},
        {"short file", "10 20", {10, 20, 558, 440}},
        {"garbage", "abc", {327, 157, 558, 440}},
        {"garbage midway", "10 x 30 40", {10, 157, 558, 440}},
        {"empty", "", {327, 157, 558, 440}},
        {"beyond 32 bits saturates", "99999999999 -99999999999 1 1", {INT_MAX, INT_MIN, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ParsePlacement(row.Text, current), row.Expected);
    }
}

TEST(PlacementFile, SavedBytesReadBack) {
    TempFolder data;
    SavePlacement(data.Path, {327, 157, 558, 440});
    EXPECT_EQ(data.Read("HelpPrefs.dat"), "327 157 558 440");
    // The second text is shorter, 11 characters against 15, so bytes left over from the first save
    // would show.
    SavePlacement(data.Path, {5, 6, 300, 200});
    EXPECT_EQ(data.Read("HelpPrefs.dat"), "5 6 300 200");
    EXPECT_EQ(LoadPlacement(data.Path, {}, {800, 600}), (Placement{5, 6, 300, 200}));
}

TEST(PlacementFile, LoadClampsAndUsesCurrentBoundsForMissingValues) {
    TempFolder data;
    data.Write("HelpPrefs.dat", "700 500");
    // The gaps must be filled before clamping: with 558 by 440 taken from the current bounds, 700
    // becomes 242. Clamping a size of zero first would give 200 by 150 and another position.
    EXPECT_EQ(LoadPlacement(data.Path, {327, 157, 558, 440}, {800, 600}),
              (Placement{242, 160, 558, 440}));
}

TEST(PlacementFile, NoFileOrNoFolderGivesNothing) {
    TempFolder data;
    EXPECT_EQ(LoadPlacement(data.Path, {}, {800, 600}), std::nullopt);
    // Saving into a folder that does not exist is quietly dropped, and the folder is not created.
    SavePlacement(data.File("missing"), {1, 2, 3, 4});
    EXPECT_FALSE(data.Exists("missing"));
    EXPECT_EQ(LoadPlacement(data.File("missing"), {}, {800, 600}), std::nullopt);
}

#ifndef _WIN32
// Pipes and links are planted with POSIX calls; the file layer's own tests cover Windows.
TEST(PlacementFile, ALinkIsReplacedAndItsTargetLeftAlone) {
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        TempFolder data;
        TempFolder elsewhere;
        if (!dangling) {
            elsewhere.Write("target", "keep me");
        }
        // In the dangling case nothing was written under "target", so the link names a file that
        // does not exist.
        ASSERT_EQ(symlink(elsewhere.File("target").c_str(), data.File("HelpPrefs.dat").c_str()), 0);
        EXPECT_EQ(LoadPlacement(data.Path, {}, {800, 600}), std::nullopt);
        SavePlacement(data.Path, {5, 6, 300, 200});
        // is_symlink looks at the link itself. The read below would follow a link and could pass
        // without the replacement.
        EXPECT_FALSE(std::filesystem::is_symlink(data.File("HelpPrefs.dat")));
        EXPECT_EQ(data.Read("HelpPrefs.dat"), "5 6 300 200");
        // For the dangling link, an empty list shows that saving did not create the target through
        // it.
        EXPECT_EQ(elsewhere.Names(),
                  dangling ? std::vector<std::string>{} : std::vector<std::string>{"target"});
        if (!dangling) {
            EXPECT_EQ(elsewhere.Read("target"), "keep me");
        }
    }
}

TEST(PlacementFile, APipeIsNeitherReadNorWaitedOn) {
    TempFolder data;
    // Opening a pipe for reading normally blocks until a writer comes, so a plain open would hang
    // the test here instead of failing it.
    ASSERT_EQ(mkfifo(data.File("HelpPrefs.dat").c_str(), 0644), 0);
    EXPECT_EQ(LoadPlacement(data.Path, {}, {800, 600}), std::nullopt);
    SavePlacement(data.Path, {5, 6, 300, 200});
    EXPECT_EQ(data.Read("HelpPrefs.dat"), "5 6 300 200");
}
#endif

// A file size limit makes the write fail part way, as a full disk does.
#ifndef _WIN32
// A full disk is made with a file size limit, which only POSIX has.
TEST(PlacementFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempFolder data;
    SavePlacement(data.Path, {1, 2, 300, 200});
    // The limit and the ignored signal apply to a whole process, so they are set in a child and
    // the test runner keeps its own.
    const pid_t child = fork();
    if (child == 0) {
        // By default this signal kills the process; ignored, it lets the write return an error
        // that SavePlacement has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // Four bytes are fewer than the 15 of "100 100 500 350", so the text cannot be written
        // whole.
        const rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        SavePlacement(data.Path, {100, 100, 500, 350});
        // Leaves without running destructors or exit handlers, so the child neither destroys its
        // copy of the folder object nor goes on with the other tests.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(data.Read("HelpPrefs.dat"), "1 2 300 200");
    EXPECT_EQ(data.Names(), std::vector<std::string>{"HelpPrefs.dat"});
}
#endif

TEST(PlacementHasSettled, ComparesWithTheMinimumClampedToTheScreen) {
    struct Row {
        const char* Name;
        Placement Bounds;
        ScreenSize Screen;
        bool Settled;
    };
    // Each side is compared with the smaller of the minimum and the screen. On 160 by 120 the bar
    // is 160 by 120 itself, so the whole screen counts as settled, while a height of 1 is below
    // 120.
    const Row rows[] = {
        {"design size", {327, 157, 558, 440}, {1024, 768}, true},
        {"minimum size", {0, 0, 200, 150}, {1024, 768}, true},
        {"one pixel high while mapped", {327, 157, 558, 1}, {1024, 768}, false},
        {"narrower than the minimum", {0, 0, 199, 440}, {1024, 768}, false},
        {"whole tiny screen", {0, 0, 160, 120}, {160, 120}, true},
        {"one pixel high on a tiny screen", {0, 0, 160, 1}, {160, 120}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(PlacementHasSettled(row.Bounds, row.Screen), row.Settled);
    }
}

} // namespace
