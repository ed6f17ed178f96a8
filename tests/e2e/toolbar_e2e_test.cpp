#include "viewer_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace e2e {
namespace {

// Centres of the toolbar buttons inside the window, at their design places.
constexpr std::pair<int, int> Back{45, 15};
constexpr std::pair<int, int> Next{129, 15};
constexpr std::pair<int, int> Contents{230, 15};
constexpr std::pair<int, int> Index{328, 15};
constexpr std::pair<int, int> Glossary{404, 15};

class ToolbarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostFolders::InstallManual(Host.Program);
        Window = Session.Window();
        ASSERT_NE(Window, 0u);
        // Clicks land where the buttons are only once the window stands at its bounds.
        ASSERT_TRUE(Display.X().WaitForBounds(Window, Bounds{327, 157, 558, 440}, 5s));
    }
    void Click(std::pair<int, int> button) {
        Display.X().Click(Window, button.first, button.second);
    }
    std::string Page(const char* relative) { return FileUrl(Host.Program / relative); }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
    Viewer Session{Display, Host};
    WindowId Window = 0;
};

TEST_F(ToolbarTest, BeforeAnyCommandTheButtonsShowFrenchPages) {
    Click(Contents);
    EXPECT_EQ(Session.WaitForUrl(Page("DataFR/Aide/FR003.htm")), Page("DataFR/Aide/FR003.htm"));
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Aide Sorvanta", 3s));
    Click(Index);
    EXPECT_EQ(Session.WaitForUrl(Page("DataFR/Aide/FR004.htm")), Page("DataFR/Aide/FR004.htm"));
    Click(Glossary);
    EXPECT_EQ(Session.WaitForUrl(Page("DataFR/Aide/glossaire.htm")),
              Page("DataFR/Aide/glossaire.htm"));
}

TEST_F(ToolbarTest, ContentsFollowsTheLanguageAndFlagsOfTheLastCommand) {
    struct Row {
        const char* Command;
        const char* Contents;
    };
    const Row rows[] = {
        {"1 2 15 3 0", "DataEN/Help/EN003.htm"}, {"1 2 15 3 2", "DataEN/Help/EN001.htm"},
        {"1 2 15 3 4", "DataEN/Help/EN002.htm"}, {"1 2 15 3 6", "DataEN/Help/EN001.htm"},
        {"1 1 15 3 8", "DataFR/Aide/FR003.htm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Command);
        ASSERT_TRUE(Host.Send(row.Command));
        Session.WaitForUrl(
            Page(row.Command[2] == '2' ? "DataEN/Help/EN015.htm" : "DataFR/Aide/FR015.htm") +
            "#L003");
        Click(Contents);
        EXPECT_EQ(Session.WaitForUrl(Page(row.Contents)), Page(row.Contents));
    }
    // After an English command Index and Glossary are English too, and never get an anchor.
    ASSERT_TRUE(Host.Send("1 2 15 3 0"));
    Click(Index);
    EXPECT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN004.htm")), Page("DataEN/Help/EN004.htm"));
    Click(Glossary);
    EXPECT_EQ(Session.WaitForUrl(Page("DataEN/Help/glossary.htm")),
              Page("DataEN/Help/glossary.htm"));
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Sorvanta Help", 3s));
}

TEST_F(ToolbarTest, BackAndNextWalkTheViewsHistory) {
    Click(Back);
    Click(Next);
    usleep(300'000);
    EXPECT_EQ(Session.Urls(), std::vector<std::string>{"about:blank"});
    EXPECT_TRUE(Session.Program.IsRunning());

    ASSERT_TRUE(Host.Send("1 2 15 0 0"));
    ASSERT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN015.htm")), Page("DataEN/Help/EN015.htm"));
    Click(Index);
    ASSERT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN004.htm")), Page("DataEN/Help/EN004.htm"));
    Click(Back);
    EXPECT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN015.htm")), Page("DataEN/Help/EN015.htm"));
    Click(Next);
    EXPECT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN004.htm")), Page("DataEN/Help/EN004.htm"));
    Click(Next);
    usleep(300'000);
    EXPECT_EQ(Session.Urls(), std::vector<std::string>{Page("DataEN/Help/EN004.htm")});
}

} // namespace
} // namespace e2e
