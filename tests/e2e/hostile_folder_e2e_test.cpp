// A data folder that holds what it should not, as another user sharing it or a broken disk leaves
// it: nothing hangs, nothing is written outside it, nothing stored is lost.
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

namespace e2e {
namespace {

// A point inside the viewer's window, x then y, where a click opens the contents page. It holds
// for the window size the test waits for before clicking.
constexpr std::pair<int, int> Contents{230, 15};

// Gives each test its own display and folders. Viewers are locals of the test bodies, so they end
// before these two members are destroyed.
class HostileFolderTest : public ::testing::Test {
  protected:
    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;

    // Closes the viewer with the close command and checks that it ends.
    void CloseByCommand(Viewer& viewer) {
        EXPECT_TRUE(Host.Send("2", 5s)) << "the close command was not taken";
        EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    }
};

// The resident memory of a process in kB.
long ResidentKb(pid_t pid) {
    // Gives 0 when the process has ended or the line is absent. The text after "VmRSS:" starts
    // with blanks, which stol skips, and it stops at the unit.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// The whole text must be four numbers, of which the first two may be negative: "100 100 400 300"
// passes, while an empty text, "100 100 400" or a trailing newline does not.
bool IsPlacementText(const std::string& text) {
    return std::regex_match(text, std::regex("-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+"));
}

TEST_F(HostileFolderTest, LinksPlantedForTheWrittenFilesAreReplacedNotFollowed) {
    const std::filesystem::path elsewhere = Host.Root.MakeDir("other-user");
    WriteFile(elsewhere / "victim", "another user's file");
    struct Row {
        const char* Name;
        const char* File;
        std::filesystem::path Target;
    };
    // A write that followed a dangling link would create its target, so those rows are judged by a
    // file appearing in the other folder, and the rest by the victim's text changing.
    const Row rows[] = {
        {"marker to a file", "HelpRunning.dat", elsewhere / "victim"},
        {"marker dangling", "HelpRunning.dat", elsewhere / "created-by-marker"},
        {"placement to a file", "HelpPrefs.dat", elsewhere / "victim"},
        {"placement dangling", "HelpPrefs.dat", elsewhere / "created-by-placement"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The row before left a placement here, and create_symlink throws when the name is taken.
        std::filesystem::remove(Host.DataFile("HelpPrefs.dat"));
        std::filesystem::create_symlink(row.Target, Host.DataFile(row.File));
        Viewer viewer(Display, Host);
        const WindowId window = viewer.Window();
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(WaitUntil(
            [&] { return std::filesystem::is_regular_file(Host.DataFile("HelpRunning.dat")); },
            5s));
        // Makes the viewer store a placement, so the planted link at HelpPrefs.dat meets a real
        // write.
        Display.X().ResizeTo(window, 500, 350);
        CloseByCommand(viewer);
        EXPECT_EQ(ReadFile(elsewhere / "victim"), "another user's file");
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "created-by-marker"));
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "created-by-placement"));
        EXPECT_FALSE(std::filesystem::is_symlink(Host.DataFile("HelpPrefs.dat")));
        EXPECT_TRUE(IsPlacementText(ReadFile(Host.DataFile("HelpPrefs.dat")).value_or("")));
        // symlink_status looks at the link itself. A plain exists would follow a dangling link and
        // report it as gone.
        EXPECT_FALSE(std::filesystem::exists(
            std::filesystem::symlink_status(Host.DataFile("HelpRunning.dat"))));
    }
}

TEST_F(HostileFolderTest, APipeAtAnyOfTheThreeFilesBlocksNothing) {
    HostFolders::InstallManual(Host.Program);
    for (const char* file : {"CmdHelp.dat", "HelpPrefs.dat", "HelpRunning.dat"}) {
        SCOPED_TRACE(file);
        std::filesystem::remove(Host.DataFile("HelpPrefs.dat"));
        // Opening a pipe normally waits for the other end, and nobody opens it here, so a viewer
        // that simply opened the file would hang.
        ASSERT_EQ(mkfifo(Host.DataFile(file).c_str(), 0644), 0);
        Viewer viewer(Display, Host);
        ASSERT_NE(viewer.Window(), 0u);
        // Host.Send uses the command file next, so a pipe there has to be gone first. For the
        // other two files this holds at once.
        ASSERT_TRUE(
            WaitUntil([&] { return !std::filesystem::is_fifo(Host.DataFile("CmdHelp.dat")); }, 5s))
            << "the pipe at the command file was not taken";
        ASSERT_TRUE(Host.Send("1 2 15 0 0"));
        const std::string page = FileUrl(Host.Program / "DataEN/Help/EN015.htm");
        EXPECT_EQ(viewer.WaitForUrl(page), page);
        CloseByCommand(viewer);
        // Clears a pipe that is still there before the next round; removing a missing file is no
        // error.
        std::filesystem::remove(Host.DataFile(file));
    }
}

TEST_F(HostileFolderTest, ADeviceBehindTheCommandFileIsTakenWithBoundedMemory) {
    HostFolders::InstallManual(Host.Program);
    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    // Each entry puts a source of endless bytes at the command file. Making a device node needs
    // root, so other users run the link alone.
    std::vector<std::function<void()>> plants = {
        [&] { std::filesystem::create_symlink("/dev/zero", Host.DataFile("CmdHelp.dat")); }};
    if (geteuid() == 0) {
        plants.push_back([&] {
            ASSERT_EQ(mknod(Host.DataFile("CmdHelp.dat").c_str(), S_IFCHR | 0644, makedev(1, 5)),
                      0);
        });
    }
    // Measured once, before the first plant, so the growth of all rounds together has to stay
    // under the bound of 100,000 kB.
    const long before = ResidentKb(viewer.Program.Pid());
    for (std::size_t plant = 0; plant < plants.size(); ++plant) {
        SCOPED_TRACE(plant == 0 ? "link to /dev/zero" : "device node");
        plants[plant]();
        EXPECT_TRUE(WaitUntil(
            [&] {
                // Asks about the link and not its target, as /dev/zero itself exists all along.
                return !std::filesystem::exists(
                    std::filesystem::symlink_status(Host.DataFile("CmdHelp.dat")));
            },
            5s));
        // Leaves time for a read that went on after the name was removed to show up as memory.
        usleep(1'000'000);
        EXPECT_LT(ResidentKb(viewer.Program.Pid()), before + 100'000);
        // Round 0 asks for EN001.htm and round 1 for EN002.htm, so the page left by one round
        // cannot satisfy the wait of the next.
        const std::string page =
            FileUrl(Host.Program / ("DataEN/Help/EN00" + std::to_string(plant + 1) + ".htm"));
        ASSERT_TRUE(Host.Send("1 2 " + std::to_string(plant + 1) + " 0 0"));
        EXPECT_EQ(viewer.WaitForUrl(page), page);
    }
    CloseByCommand(viewer);
}

// The data folder is a small file system that a filler keeps full, grabbing every block freed.
class FullDiskTest : public HostileFolderTest {
  protected:
    void SetUp() override {
        // Skipping here keeps the test body from running, but TearDown still runs, which is why it
        // checks what was really set up.
        if (geteuid() != 0) {
            GTEST_SKIP() << "mounting a file system needs root";
        }
        ASSERT_EQ(mount("tmpfs", Host.Data.c_str(), "tmpfs", 0, "size=512k"), 0)
            << std::strerror(errno);
        Mounted = true;
    }
    void TearDown() override {
        // The filler holds a file open on the mounted folder, so it is stopped before the unmount.
        StopFilling();
        if (Mounted) {
            umount2(Host.Data.c_str(), MNT_DETACH);
        }
    }
    // Returns once a write has failed, so the caller starts with the disk already full. The thread
    // then retries about every 200 microseconds to take whatever room is freed.
    void StartFilling() {
        Filler = std::thread([this] {
            const int fd =
                open(Host.DataFile("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const std::string block(512, 'x');
            while (!StopFiller) {
                if (write(fd, block.data(), block.size()) < 0) {
                    Full = true;
                    usleep(200);
                }
            }
            close(fd);
        });
        ASSERT_TRUE(WaitUntil([&] { return Full.load(); }, 5s));
    }
    // May be called twice, by the test and again by TearDown, as the second call finds nothing to
    // join. The stop flag is not reset, so filling cannot start again in the same test.
    void StopFilling() {
        StopFiller = true;
        if (Filler.joinable()) {
            Filler.join();
        }
    }
    bool Mounted = false;
    // Both flags are atomic because the test thread and the filler thread share them.
    std::atomic<bool> StopFiller{false};
    std::atomic<bool> Full{false};
    std::thread Filler;
};

TEST_F(FullDiskTest, ResizesOnAFullDiskNeverLeaveTheStoredPlacementEmptyOrPartial) {
    WriteFile(Host.DataFile("HelpPrefs.dat"), "100 100 400 300");
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Display.X().WaitForBounds(window, Bounds{100, 100, 400, 300}, 5s));
    // The starting placement must be on the disk before it fills, as every later look expects a
    // whole text.
    ASSERT_TRUE(Host.WaitForDataFile("HelpPrefs.dat", "100 100 400 300", 3s));
    StartFilling();
    std::vector<std::string> seen;
    for (int resize = 0; resize < 10; ++resize) {
        // The sizes run from 420x310 to 510x355, so each step is a new placement to store. Twenty
        // looks 10 ms apart follow each one, to catch a short-lived bad state.
        Display.X().ResizeTo(window, 420 + resize * 10, 310 + resize * 5);
        for (int look = 0; look < 20; ++look) {
            seen.push_back(ReadFile(Host.DataFile("HelpPrefs.dat")).value_or("(missing)"));
            usleep(10'000);
        }
    }
    // Checked after the sampling, so that matching does not slow the looks. A missing file was
    // kept as "(missing)", which fails here too.
    for (const std::string& text : seen) {
        ASSERT_TRUE(IsPlacementText(text)) << "'" << text << "'";
    }
    // With room again, the next resize is stored, and nothing temporary was left behind.
    StopFilling();
    // Removing the file gives the room back; with the filler still running it would be taken
    // again.
    std::filesystem::remove(Host.DataFile("filler"));
    Display.X().ResizeTo(window, 600, 400);
    EXPECT_TRUE(Host.WaitForDataFile("HelpPrefs.dat", "100 100 600 400", 5s))
        << ReadFile(Host.DataFile("HelpPrefs.dat")).value_or("(missing)");
    CloseByCommand(viewer);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host.Data)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // The lock file stays: removed after use, it would not keep a second viewer out.
    EXPECT_EQ(names, (std::vector<std::string>{".HelpViewer.lock", "HelpPrefs.dat"}));
}

TEST_F(HostileFolderTest, PagesLoadFromAProgramFolderWhoseNameIsNotUtf8) {
    // The byte E9 at the end of the name starts a UTF-8 sequence that is never completed.
    const std::filesystem::path program = Host.Root / "caf\xE9";
    HostFolders::InstallManual(program);
    Host.WriteSettings(program.string(), Host.Data.string());
    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    ASSERT_TRUE(Host.Send("1 1 15 2 0"));
    // The title comes from inside the document, so a match shows that the file was read and not
    // just its address asked for.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return viewer.Titles() ==
                   std::vector<std::string>{ReadTitle(program / "DataFR/Aide/FR015.htm")};
        },
        5s))
        << "the page did not load: " << ::testing::PrintToString(viewer.Urls());
    CloseByCommand(viewer);
}

TEST_F(HostileFolderTest, ADeletedWorkingFolderPopsNoBoxAndBlocksNoCommand) {
    HostFolders::InstallManual(Host.Program);
    const std::filesystem::path working = Host.Root.MakeDir("working");
    ViewerOptions options;
    options.WorkingDirectory = working;
    Viewer viewer(Display, Host, options);
    ASSERT_NE(viewer.Window(), 0u);
    // Removed only once the window is up, so the viewer has started in a folder that then
    // disappears under it.
    std::filesystem::remove(working);
    for (const char* page : {"15", "4"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(Host.Send(std::string("1 2 ") + page + " 0 0"));
        // Pads to three digits: "15" has a second character and gives EN015, while "4" ends there,
        // gets one more zero and gives EN004.
        const std::string url = FileUrl(
            Host.Program / ("DataEN/Help/EN0" + std::string(page[1] ? "" : "0") + page + ".htm"));
        EXPECT_EQ(viewer.WaitForUrl(url), url);
    }
    // Gives a late message box time to appear before the windows are counted.
    usleep(500'000);
    EXPECT_EQ(Display.X().FindWindows("SorvHelp").size(), 1u) << "another window popped up";
    CloseByCommand(viewer);
}

TEST_F(HostileFolderTest, FlagsWithBit15SetKeepTheirLowBitsForContents) {
    HostFolders::InstallManual(Host.Program);
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    // The click below is at a fixed point, so the window must first have its expected size.
    ASSERT_TRUE(Display.X().WaitForBounds(window, Bounds{327, 157, 558, 440}, 5s));
    // The flags are the last number of the command and choose the contents page: neither bit gives
    // FR003, 4 alone gives FR002, and 65535, with both set, gives FR001. All three exceed 32767,
    // so a signed 16-bit reading would make them negative.
    struct Row {
        const char* Command;
        const char* Contents;
    };
    // 40000 has neither bit value 2 nor 4; 32772 has 4 only.
    for (const Row& row : {Row{"1 1 15 0 40000", "DataFR/Aide/FR003.htm"},
                           Row{"1 1 15 0 32772", "DataFR/Aide/FR002.htm"},
                           Row{"1 1 15 0 65535", "DataFR/Aide/FR001.htm"}}) {
        SCOPED_TRACE(row.Command);
        ASSERT_TRUE(Host.Send(row.Command));
        const std::string shown = FileUrl(Host.Program / "DataFR/Aide/FR015.htm");
        // The click has to follow the page, since the flags arrive with its command. The row
        // before ended on a contents page, so this wait cannot match an old address.
        ASSERT_EQ(viewer.WaitForUrl(shown), shown);
        Display.X().Click(window, Contents.first, Contents.second);
        const std::string contents = FileUrl(Host.Program / row.Contents);
        EXPECT_EQ(viewer.WaitForUrl(contents), contents);
    }
    CloseByCommand(viewer);
}

} // namespace
} // namespace e2e
