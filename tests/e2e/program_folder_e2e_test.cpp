// A program folder that holds what a manual should not, and manual pages that try to leave the
// manual: no file there holds the viewer, and the view opens no local file outside the manual.
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace e2e {
namespace {

class ProgramFolderTest : public ::testing::Test {
  protected:
    ProgramFolderTest() { HostFolders::InstallManual(Host.Program); }

    std::filesystem::path Page(const std::string& name) const {
        return Host.Program / "DataEN/Help" / name;
    }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
};

// Whether some process holds the pipe open for reading, or waits in its open: a writer's
// non-blocking open then succeeds (and lets a waiting reader go).
bool SomeoneOpened(const std::filesystem::path& pipe) {
    const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        EXPECT_EQ(errno, ENXIO) << pipe;
        return false;
    }
    close(fd);
    return true;
}

// A pipe where the manual has a file: the page display asked for goes on without it, the next
// commands are taken and carried out, and nothing ever opened the pipe. The web site is served on
// its fixed port, so this test runs with the web site's tests.
TEST_F(ProgramFolderTest, APipeInTheManualIsNeverOpenedAndBlocksNothing) {
    struct Row {
        const char* Name;
        const char* Pipe;
        std::string Shown; // what the first command shows; empty when the view stays
    };
    const Row rows[] = {
        {"probe page: the manual counts as not installed", "EN500.htm",
         SiteRootEn + "/manual34/EN015.htm"},
        {"the page asked for: the view stays where it was", "EN015.htm", ""},
    };
    LoopbackSite english(PortOf(SiteRootEn));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        HostFolders host;
        HostFolders::InstallManual(host.Program);
        const std::filesystem::path pipe = host.Program / "DataEN/Help" / row.Pipe;
        std::filesystem::remove(pipe);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
        Viewer viewer(Display, host);
        ASSERT_NE(viewer.Window(), 0u);

        ASSERT_TRUE(host.Send("1 2 15 0 0"));
        if (!row.Shown.empty()) {
            EXPECT_EQ(viewer.WaitForUrl(row.Shown), row.Shown);
        }
        ASSERT_TRUE(host.Send("1 1 4 0 0")) << "a command after the pipe was not taken";
        const std::string french = FileUrl(host.Program / "DataFR/Aide/FR004.htm");
        EXPECT_EQ(viewer.WaitForUrl(french), french);
        EXPECT_FALSE(SomeoneOpened(pipe));
        EXPECT_TRUE(host.Send("2")) << "the close command was not taken";
        EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    }
}

// An installed page that sends the view to a local file outside the manual, by a refresh or a
// script, stays where it is: a second later it goes on to a page of the manual, which only a page
// still shown can do.
// The page guard refuses the load in the page process; the reader sees the viewer's refusal at
// the address asked for, never the file.
TEST_F(ProgramFolderTest, AnInstalledPageCannotSendTheViewToALocalFileOutsideTheManual) {
    const std::filesystem::path outside = Host.Root / "outside.htm";
    WriteFile(outside, "<html><head><title>Outside</title></head><body>outside</body></html>");
    const std::string outsideUrl = FileUrl(outside);
    struct Row {
        const char* Name;
        std::string Head;
        std::string Refused;
    };
    const Row rows[] = {
        {"refresh", "<meta http-equiv=\"refresh\" content=\"0; url=" + outsideUrl + "\">",
         outsideUrl},
        {"script", "<script>location.href = '" + outsideUrl + "';</script>", outsideUrl},
        {"host's own file", "<script>location.href = 'file:///etc/hostname';</script>",
         FileUrl("/etc/hostname")},
    };
    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    int page = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string name = "EN0" + std::to_string(page) + ".htm";
        WriteFile(Page(name), "<html><head><title>Leaving</title>" + row.Head +
                                  "</head><body>leaving</body></html>");
        ASSERT_TRUE(Host.Send("1 2 " + std::to_string(page++) + " 0 0"));
        EXPECT_EQ(viewer.WaitForUrl(row.Refused, 10s), row.Refused);
        EXPECT_TRUE(WaitUntil(
            [&] { return viewer.Titles() == std::vector<std::string>{"Page refused"}; }, 5s))
            << (viewer.Titles().empty() ? "" : viewer.Titles().front());
    }
}

} // namespace
} // namespace e2e
