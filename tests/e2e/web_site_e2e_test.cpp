#include "viewer_session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

// These tests serve the web site's roots, fixed at build time, on loopback; they run one at a time.
class WebSiteTest : public ::testing::Test {
  protected:
    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
};

TEST_F(WebSiteTest, FallsBackToTheWebSiteWhenTheManualIsNotInstalled) {
    LoopbackSite french(PortOf(SiteRootFr));
    LoopbackSite english(PortOf(SiteRootEn));
    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    struct Row {
        const char* Command;
        std::string Url;
        LoopbackSite* Site;
        const char* Request;
    };
    const Row rows[] = {
        {"1 2 15 0 0", SiteRootEn + "/manual34/EN015.htm", &english, "/manual34/EN015.htm"},
        {"1 1 0 0 0", SiteRootFr + "/manuel34/glossaire.htm", &french, "/manuel34/glossaire.htm"},
        {"1 1 -1 2 0", SiteRootFr + "/#L002", &french, "/"},
        {"1 1 -2 0 0", SiteRootFr + "/clients2.htm", &french, "/clients2.htm"},
        {"1 2 -4 0 0", SiteRootEn + "/clients1.htm", &english, "/clients1.htm"},
        {"1 2 -5 5 0", SiteRootEn + "/videos.htm#L005", &english, "/videos.htm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Command);
        ASSERT_TRUE(Host.Send(row.Command));
        EXPECT_EQ(viewer.WaitForUrl(row.Url), row.Url);
        EXPECT_TRUE(row.Site->WaitForRequest(row.Request, 3s));
    }
}

// A command present at start is taken before the browser view exists; it is carried out once
// the view is there, and only once.
TEST_F(WebSiteTest, ShowsACommandTakenBeforeTheViewExistsOnce) {
    LoopbackSite english(PortOf(SiteRootEn));
    Host.Put("1 2 15 3 0");
    Viewer viewer(Display, Host);
    const std::string page = SiteRootEn + "/manual34/EN015.htm#L003";
    EXPECT_EQ(viewer.WaitForUrl(page, 15s), page);
    EXPECT_FALSE(std::filesystem::exists(Host.DataFile("CmdHelp.dat")));
    EXPECT_TRUE(english.WaitForRequest("/manual34/EN015.htm", 3s));
    usleep(1'000'000);
    EXPECT_EQ(english.RequestPaths(), std::vector<std::string>{"/manual34/EN015.htm"});
    EXPECT_EQ(viewer.Urls(), std::vector<std::string>{page});
}

// Without settings both folders are empty, so the viewer's files are in the root folder. The
// tests of it run only where the root folder is writable and holds none of them already, and
// remove them after.
const std::vector<std::filesystem::path> RootFiles = {"/CmdHelp.dat", "/HelpRunning.dat",
                                                      "/HelpPrefs.dat"};

// Why the root folder cannot be used, or nothing.
std::optional<std::string> RootFolderTaken() {
    for (const auto& file : RootFiles) {
        if (std::filesystem::exists(file)) {
            return file.string() + " already exists";
        }
    }
    if (access("/", W_OK) != 0) {
        return "the root folder is not writable";
    }
    return std::nullopt;
}

TEST_F(WebSiteTest, WithoutSettingsItWorksInTheRootFolder) {
    if (const auto taken = RootFolderTaken()) {
        GTEST_SKIP() << *taken;
    }
    RemoveOnExit cleanup(RootFiles);
    LoopbackSite english(PortOf(SiteRootEn));
    TempFolder emptyConfig;
    ViewerOptions options;
    options.ConfigHome = emptyConfig.Root();
    Viewer viewer(Display, Host, options);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(Display.X().WaitForCaption(window, "Titre", 3s));
    EXPECT_TRUE(std::filesystem::exists("/HelpRunning.dat"));

    WriteFile("/CmdHelp.dat", "1 2 15 0 0");
    EXPECT_EQ(viewer.WaitForUrl(SiteRootEn + "/manual34/EN015.htm"),
              SiteRootEn + "/manual34/EN015.htm");
    WriteFile("/CmdHelp.dat", "2");
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_FALSE(std::filesystem::exists("/CmdHelp.dat"));
    EXPECT_FALSE(std::filesystem::exists("/HelpRunning.dat"));
}

// A settings file that is a pipe is not read: the viewer starts without folders, blocks nowhere.
TEST_F(WebSiteTest, ASettingsPipeGivesAWindowWithoutFolders) {
    if (const auto taken = RootFolderTaken()) {
        GTEST_SKIP() << *taken;
    }
    RemoveOnExit cleanup(RootFiles);
    const std::filesystem::path settings = Host.Config / "MORVELA" / "Sorvanta 3.4.conf";
    std::filesystem::remove(settings);
    ASSERT_EQ(mkfifo(settings.c_str(), 0644), 0);
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(Display.X().WaitForCaption(window, "Titre", 3s));
    Display.X().RequestClose(window);
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_TRUE(std::filesystem::is_empty(Host.Data));
}

} // namespace
} // namespace e2e
