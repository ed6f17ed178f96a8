/*
 * Drives a running viewer through its command file on a virtual display and checks the page URLs,
 * window caption and interface captions that result. A test puts the manual, the settings or an
 * early command in place before it constructs the Viewer, then sends commands and polls with the
 * WaitFor calls, since a command that was taken may not have its page on show yet. Checks that
 * nothing happened, or that files are gone, come after a pause or after the program's exit.
 */
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace e2e {
namespace {

// GoogleTest builds a new fixture for each test, so no command or setting carries over. The Viewer
// is a local of the test body and is therefore destroyed before the display and folders it uses.
class CommandTest : public ::testing::Test {
  protected:
    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
};

TEST_F(CommandTest, ShowsInstalledPagesInTheCommandsLanguageWithItsCaptions) {
    HostFolders::InstallManual(Host.Program);
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    struct Row {
        const char* Command;
        std::string Url;
        const char* Caption;
        const std::vector<std::string>& Captions;
    };
    // The second number picks the language, the third the page and the fourth the anchor: "1 2 15
    // 3 0" gives EN015.htm#L003, and page 0 gives the glossary. Language 0 follows a French row,
    // so its English captions cannot be left over. The last row shows that line ends separate
    // numbers as blanks do, that "+012" is 12, and that -7 is padded to "-07".
    const Row rows[] = {
        {"1 2 15 3 0", FileUrl(Host.Program / "DataEN/Help/EN015.htm", "#L003"), "Sorvanta Help",
         EnglishCaptions},
        {"1 1 0 0 0", FileUrl(Host.Program / "DataFR/Aide/glossaire.htm"), "Aide Sorvanta",
         FrenchCaptions},
        {"1 0 4 0 0", FileUrl(Host.Program / "DataEN/Help/EN004.htm"), "Sorvanta Help",
         EnglishCaptions},
        {"1\r\n1\r\n+012\r\n-7\r\n0\r\n", FileUrl(Host.Program / "DataFR/Aide/FR012.htm", "#L-07"),
         "Aide Sorvanta", FrenchCaptions},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Command);
        ASSERT_TRUE(Host.Send(row.Command)) << "the command file was not taken";
        EXPECT_EQ(viewer.WaitForUrl(row.Url), row.Url);
        EXPECT_TRUE(Display.X().WaitForCaption(window, row.Caption, 3s));
        EXPECT_EQ(viewer.WaitForCaptions(row.Captions), row.Captions);
    }
}

// The web pages need no site to answer: the captions follow the language of every display.
TEST_F(CommandTest, WebPagesTurnTheCaptionsToTheirLanguageToo) {
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(viewer.WaitForCaptions(FrenchCaptions), FrenchCaptions);
    struct Row {
        const char* Command;
        const char* Caption;
        const std::vector<std::string>& Captions;
    };
    // The viewer starts in French and the rows alternate from English on, so a command that left
    // the captions alone would fail its row. Going from -1 to -5 and back asks for each page in
    // both languages.
    const Row rows[] = {
        {"1 2 -1 0 0", "Sorvanta Help", EnglishCaptions},
        {"1 1 -2 0 0", "Aide Sorvanta", FrenchCaptions},
        {"1 2 -3 0 0", "Sorvanta Help", EnglishCaptions},
        {"1 1 -4 0 0", "Aide Sorvanta", FrenchCaptions},
        {"1 2 -5 0 0", "Sorvanta Help", EnglishCaptions},
        {"1 1 -5 0 0", "Aide Sorvanta", FrenchCaptions},
        {"1 2 -4 0 0", "Sorvanta Help", EnglishCaptions},
        {"1 1 -3 0 0", "Aide Sorvanta", FrenchCaptions},
        {"1 2 -2 0 0", "Sorvanta Help", EnglishCaptions},
        {"1 1 -1 0 0", "Aide Sorvanta", FrenchCaptions},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Command);
        ASSERT_TRUE(Host.Send(row.Command)) << "the command file was not taken";
        EXPECT_TRUE(Display.X().WaitForCaption(window, row.Caption, 3s));
        EXPECT_EQ(viewer.WaitForCaptions(row.Captions), row.Captions);
    }
}

TEST_F(CommandTest, TakesAndIgnoresFilesThatHoldNoCommandItKnows) {
    HostFolders::InstallManual(Host.Program);
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    const std::string shown = FileUrl(Host.Program / "DataEN/Help/EN015.htm");
    ASSERT_TRUE(Host.Send("1 2 15 0 0"));
    ASSERT_EQ(viewer.WaitForUrl(shown), shown);
    // Each file must still be taken, or it would block the next command. "0 1 4 0 0" and "3 1 4 0
    // 0" name a French page, so obeying either would change the URL checked below.
    for (const char* ignored : {"", "hello", "0 1 4 0 0", "3 1 4 0 0", "-1", "1,1,4,0,0", "1 1"}) {
        SCOPED_TRACE(ignored);
        EXPECT_TRUE(Host.Send(ignored));
    }
    // No change is expected, so there is no event to wait for; the pause gives a wrongly obeyed
    // command time to show.
    usleep(500'000);
    EXPECT_EQ(viewer.Urls(), std::vector<std::string>{shown});
    // "1 1" stored French without showing a page, so the captions wait for the next display.
    EXPECT_EQ(Display.X().Caption(window), "Sorvanta Help");
    EXPECT_EQ(viewer.Captions(), EnglishCaptions);
    EXPECT_TRUE(viewer.Program.IsRunning());
}

TEST_F(CommandTest, CarriesOutACommandWrittenBeforeItStarted) {
    HostFolders::InstallManual(Host.Program);
    Host.Put("1 1 4 0 0");
    Viewer viewer(Display, Host);
    const std::string index = FileUrl(Host.Program / "DataFR/Aide/FR004.htm");
    // The longer wait includes the viewer's start, as the test does not wait for the window first.
    EXPECT_EQ(viewer.WaitForUrl(index, 15s), index);
    EXPECT_FALSE(std::filesystem::exists(Host.DataFile("CmdHelp.dat")));
}

TEST_F(CommandTest, CloseCommandEndsTheProgramWithResultZero) {
    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    // The numbers after 2 would name a page in a display command; here they must not prevent
    // closing.
    ASSERT_TRUE(Host.Send("2 1 15 3 0"));
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_FALSE(std::filesystem::exists(Host.DataFile("HelpRunning.dat")));
    EXPECT_TRUE(std::filesystem::exists(Host.DataFile("HelpPrefs.dat")));
}

TEST_F(CommandTest, LoadsPagesFromFoldersWithBlanksHashesPercentsAndAccents) {
    // The hex escape before "t" ends there because t is no hex digit; a letter from a to f would
    // be read as part of it.
    const std::filesystem::path program = Host.Root / "Sorvanta #L2 100% \xC3\xA9t\xC3\xA9";
    HostFolders::InstallManual(program);
    Host.WriteSettings(program.string(), Host.Data.string());
    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    ASSERT_TRUE(Host.Send("1 1 15 2 0"));
    // Spelled out instead of built with FileUrl, so the escaping is checked independently: blank
    // is %20, # is %23, % is %25 and é is %C3%A9. The one bare # starts the anchor.
    const std::string expected = "file://" + Host.Root.Root().string() +
                                 "/Sorvanta%20%23L2%20100%25%20%C3%A9t%C3%A9/DataFR/Aide/"
                                 "FR015.htm#L002";
    EXPECT_EQ(viewer.WaitForUrl(expected), expected);
    // The URL alone does not prove that the file was read, so the view's title is compared with
    // the one in the page on disk.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return viewer.Titles() ==
                   std::vector<std::string>{ReadTitle(program / "DataFR/Aide/FR015.htm")};
        },
        5s))
        << "the page did not load";
}

} // namespace
} // namespace e2e
