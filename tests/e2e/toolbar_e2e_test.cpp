/*
 * Drives the toolbar of a running viewer that has the manual installed, checking where its buttons
 * stand, how the keyboard reaches them and which page a click opens. Commands from the host set
 * the language, and with it the captions by which buttons are then found and clicked. Tests wait
 * for the resulting URL or captions before the next step, because a click under an old caption or
 * during an earlier navigation would test something else.
 */
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace e2e {
namespace {

class ToolbarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostFolders::InstallManual(Host.Program);
        Window = Session.Window();
        ASSERT_NE(Window, 0u);
        // Tests click buttons by French caption, so none begins until these captions are shown.
        ASSERT_EQ(Session.WaitForCaptions(FrenchCaptions), FrenchCaptions);
    }
    std::string Page(const char* relative) { return FileUrl(Host.Program / relative); }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
    // Declared after the display and the folders it is built from, so it is also destroyed before
    // them. It is constructed before SetUp installs the manual.
    Viewer Session{Display, Host};
    WindowId Window = 0;
};

// A button too narrow in this display's font for the wider of its two captions is widened, and
// those after it move along by as much.
TEST_F(ToolbarTest, ButtonsStandAtTheirDesignPlacesWiderWhereACaptionNeedsIt) {
    struct Row {
        const char* Caption;
        Bounds InWindow;
    };
    // Listed from left to right; the loop below depends on this order, as it carries the widening
    // of earlier buttons to later ones.
    const Row rows[] = {
        {"Précédent", {2, 3, 87, 25}},
        {"Suivant", {93, 3, 72, 25}},
        {"Table des matières", {168, 3, 124, 25}},
        {"Index", {295, 3, 66, 25}},
        {"Glossaire", {364, 3, 81, 25}},
    };
    ASSERT_TRUE(Display.X().WaitForBounds(Window, Bounds{327, 157, 558, 440}, 5s));
    const std::optional<Bounds> client = Display.X().ClientBounds(Window);
    ASSERT_TRUE(client);
    const std::vector<AccessibleControl> buttons = Session.Reader().Controls("push button");
    ASSERT_EQ(buttons.size(), std::size(rows));
    int widened = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Caption);
        const auto button = std::find_if(buttons.begin(), buttons.end(),
                                         [&](const auto& b) { return b.Name == row.Caption; });
        ASSERT_NE(button, buttons.end());
        const Bounds& at = button->Extents;
        // Extents are on the screen, the table is relative to the client area: with the client's
        // left edge at 330, a button at 332 stands at 2.
        const Bounds inWindow{at.Left - client->Left, at.Top - client->Top, at.Width, at.Height};
        // Width is set to 0 on both sides to leave it out of this comparison; the next check
        // allows it to exceed the design.
        EXPECT_EQ((Bounds{inWindow.Left, inWindow.Top, 0, inWindow.Height}),
                  (Bounds{row.InWindow.Left + widened, row.InWindow.Top, 0, row.InWindow.Height}));
        EXPECT_GE(inWindow.Width, row.InWindow.Width);
        // If the first button is 95 wide instead of 87, widened becomes 8 and the second is
        // expected at 93 + 8 = 101.
        widened += inWindow.Width - row.InWindow.Width;
    }
}

// The engine tells a screen reader nothing of its focus, so the keys tell where it is: a page
// that scrolls with Page Down has it.
TEST_F(ToolbarTest, KeyboardFocusStartsInThePageThenTabsThroughTheButtonsLeftToRight) {
    // The page is 5000 pixels high so that it can scroll, and it reports its offset in its title
    // every 100 ms, as in "y 0".
    WriteFile(Host.Program / "DataFR/Aide/FR904.htm",
              "<!DOCTYPE html><html><body><div style=\"height: 5000px\">haut</div><script>"
              "setInterval(function () { document.title = 'y ' + scrollY; }, 100);"
              "</script></body></html>");
    // Gives -1 until the page's own title appears, so a result of 0 means it has loaded and stands
    // at the top.
    auto scrolled = [&] {
        const std::vector<std::string> titles = Session.Titles();
        return titles.empty() || !titles.front().starts_with("y ")
                   ? -1
                   : std::atoi(titles.front().c_str() + 2);
    };
    ASSERT_TRUE(Host.Send("1 1 904 0 0"));
    ASSERT_TRUE(WaitUntil([&] { return scrolled() == 0; }, 5s));
    Display.X().PressKey("Next");
    EXPECT_TRUE(WaitUntil([&] { return scrolled() > 0; }, 3s)) << "no click first";
    for (const std::string& caption : FrenchCaptions) {
        SCOPED_TRACE(caption);
        Display.X().PressKey("Tab");
        EXPECT_TRUE(
            WaitUntil([&] { return Session.Reader().FocusIsOn("push button", caption); }, 3s))
            << Session.Reader().Focus().value_or(AccessibleControl{});
    }
}

TEST_F(ToolbarTest, BeforeAnyCommandTheButtonsShowFrenchPages) {
    Session.Click("Table des matières");
    EXPECT_EQ(Session.WaitForUrl(Page("DataFR/Aide/FR003.htm")), Page("DataFR/Aide/FR003.htm"));
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Aide Sorvanta", 3s));
    EXPECT_EQ(Session.Captions(), FrenchCaptions);
    Session.Click("Index");
    EXPECT_EQ(Session.WaitForUrl(Page("DataFR/Aide/FR004.htm")), Page("DataFR/Aide/FR004.htm"));
    Session.Click("Glossaire");
    EXPECT_EQ(Session.WaitForUrl(Page("DataFR/Aide/glossaire.htm")),
              Page("DataFR/Aide/glossaire.htm"));
}

TEST_F(ToolbarTest, ContentsFollowsTheLanguageAndFlagsOfTheLastCommand) {
    struct Row {
        const char* Command;
        const char* Contents;
    };
    // The last number selects the contents page: 2 gives EN001, 4 gives EN002, and 6, which has
    // both bits, gives EN001 again. With 8 the result is FR003, the plain French contents page.
    const Row rows[] = {
        {"1 2 15 3 0", "DataEN/Help/EN003.htm"}, {"1 2 15 3 2", "DataEN/Help/EN001.htm"},
        {"1 2 15 3 4", "DataEN/Help/EN002.htm"}, {"1 2 15 3 6", "DataEN/Help/EN001.htm"},
        {"1 1 15 3 8", "DataFR/Aide/FR003.htm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Command);
        // The language is the third character: "1 2 15 3 0" has '2' there, for English.
        const bool english = row.Command[2] == '2';
        ASSERT_TRUE(Host.Send(row.Command));
        // The fourth number, 3, appears as the anchor #L003. Waiting here lets the command's
        // navigation finish before the click starts another.
        Session.WaitForUrl(Page(english ? "DataEN/Help/EN015.htm" : "DataFR/Aide/FR015.htm") +
                           "#L003");
        const std::vector<std::string>& captions = english ? EnglishCaptions : FrenchCaptions;
        ASSERT_EQ(Session.WaitForCaptions(captions), captions);
        Session.Click(captions[2]);
        EXPECT_EQ(Session.WaitForUrl(Page(row.Contents)), Page(row.Contents));
    }
    // After an English command Index and Glossary are English too, and never get an anchor.
    ASSERT_TRUE(Host.Send("1 2 15 3 0"));
    ASSERT_EQ(Session.WaitForCaptions(EnglishCaptions), EnglishCaptions);
    Session.Click("Index");
    EXPECT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN004.htm")), Page("DataEN/Help/EN004.htm"));
    Session.Click("Glossary");
    EXPECT_EQ(Session.WaitForUrl(Page("DataEN/Help/glossary.htm")),
              Page("DataEN/Help/glossary.htm"));
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Sorvanta Help", 3s));
    EXPECT_EQ(Session.Captions(), EnglishCaptions);
}

TEST_F(ToolbarTest, BackAndNextWalkTheViewsHistory) {
    Session.Click("Précédent");
    Session.Click("Suivant");
    // No change is expected, so there is nothing to wait for; the pause gives an unwanted
    // navigation time to show.
    usleep(300'000);
    EXPECT_EQ(Session.Urls(), std::vector<std::string>{"about:blank"});
    EXPECT_TRUE(Session.Program.IsRunning());

    ASSERT_TRUE(Host.Send("1 2 15 0 0"));
    ASSERT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN015.htm")), Page("DataEN/Help/EN015.htm"));
    Session.Click("Index");
    ASSERT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN004.htm")), Page("DataEN/Help/EN004.htm"));
    Session.Click("Back");
    EXPECT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN015.htm")), Page("DataEN/Help/EN015.htm"));
    Session.Click("Next");
    EXPECT_EQ(Session.WaitForUrl(Page("DataEN/Help/EN004.htm")), Page("DataEN/Help/EN004.htm"));
    // EN004 is already the newest entry, so another step forward must leave it in place.
    Session.Click("Next");
    usleep(300'000);
    EXPECT_EQ(Session.Urls(), std::vector<std::string>{Page("DataEN/Help/EN004.htm")});
}

} // namespace
} // namespace e2e
