// Commands are taken as soon as they arrive, not at the next tick of the poll: seen in the order of
// the viewer's own system calls, never in how long anything took.
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace e2e {
namespace {

// How each command was taken, read from the system calls of the viewer's main thread: a take (the
// command file renamed away) is the watch's when, since the thread last waited in poll, it read
// an event naming the command file from the inotify descriptor watching the data folder; else the
// poll's timer woke the thread for it.
struct Takes {
    bool WatchSetUp = false;
    int ByWatch = 0;
    int ByTick = 0;
};

Takes ReadTakes(const std::filesystem::path& trace, const std::filesystem::path& dataFolder) {
    static const std::regex addWatch(R"re(^inotify_add_watch\((\d+), "([^"]*)", .*\) = \d+)re");
    static const std::regex read(R"re(^read\((\d+), ".*CmdHelp\.dat.*\) = \d+)re");
    static const std::regex take(R"re(^rename(at2?)?\(([^"]*)"([^"]*/)?CmdHelp\.dat", .*\) = 0)re");
    Takes takes;
    std::string watchFd;
    bool eventRead = false;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line.starts_with("poll(") || line.starts_with("ppoll(")) {
            eventRead = false;
        } else if (std::regex_search(line, match, addWatch)) {
            if (std::filesystem::path(match[2].str()) == dataFolder) {
                watchFd = match[1];
                takes.WatchSetUp = true;
            }
        } else if (std::regex_search(line, match, read)) {
            eventRead = eventRead || (!watchFd.empty() && match[1] == watchFd);
        } else if (std::regex_search(line, take)) {
            ++(eventRead ? takes.ByWatch : takes.ByTick);
            eventRead = false;
        }
    }
    return takes;
}

// A command placed while the viewer waits is taken at the watch's event. The poll's timer may win
// now and then when both wake the thread at once, so most commands, not all, must be the watch's;
// a watch that no longer takes commands leaves every one to the timer.
TEST(CommandWatchTest, CommandsAreTakenAtTheWatchsEventNotAtTheNextTick) {
    VirtualDisplay display(Screen(1024, 768));
    HostFolders host;
    HostFolders::InstallManual(host.Program);
    TempFolder traceFolder;
    const std::filesystem::path trace = traceFolder / "viewer.trace";
    ViewerOptions options;
    // The main thread only (no -f): it waits in poll, reads the watch and takes the commands.
    options.RunUnder = {"strace",
                        "-D",
                        "-qq",
                        "-s",
                        "256",
                        "-e",
                        "signal=none",
                        "-e",
                        "trace=inotify_add_watch,read,poll,ppoll,rename,renameat,renameat2",
                        "-o",
                        trace.string(),
                        "--"};
    Viewer viewer(display, host, options);
    ASSERT_NE(viewer.Window(), 0u);
    ASSERT_TRUE(host.Send("1 2 1 0 0", 10s));
    ASSERT_EQ(viewer.WaitForUrl(FileUrl(host.Program / "DataEN/Help/EN001.htm"), 10s),
              FileUrl(host.Program / "DataEN/Help/EN001.htm"));

    constexpr int Count = 6;
    for (int page = 10; page < 10 + Count; ++page) {
        ASSERT_TRUE(host.Send("1 2 " + std::to_string(page) + " 0 0"));
        const std::string url =
            FileUrl(host.Program / ("DataEN/Help/EN0" + std::to_string(page) + ".htm"));
        ASSERT_EQ(viewer.WaitForUrl(url), url);
    }
    ASSERT_TRUE(host.Send("2"));
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));

    const Takes takes = ReadTakes(trace, host.Data);
    EXPECT_TRUE(takes.WatchSetUp) << "no inotify watch on the data folder";
    EXPECT_EQ(takes.ByWatch + takes.ByTick, Count + 2) << "every command is taken once";
    EXPECT_GT(takes.ByWatch, (Count + 2) / 2)
        << takes.ByWatch << " taken at the watch's event, " << takes.ByTick << " at a tick";
}

} // namespace
} // namespace e2e
