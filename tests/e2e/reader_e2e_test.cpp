#include "viewer_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <unistd.h>

namespace e2e {
namespace {

// Sets the title of the page, every tenth of a second, to what the script's expression says, so
// that the test reads through the inspector list what the reader would see in the page.
std::string Reporting(const std::string& expression) {
    return "<script>setInterval(function () { document.title = String(" + expression +
           "); }, 100);</script>";
}

// Which occurrence (from 1) of a word the page's selection starts at, 0 without a selection.
const std::string SelectedOccurrence =
    "(function () {"
    " var s = getSelection(); if (s.rangeCount == 0 || s.isCollapsed) return 'match 0';"
    " var word = s.toString().toLowerCase(), r = s.getRangeAt(0), n = 0;"
    " var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
    " for (var t = walk.nextNode(); t; t = walk.nextNode()) {"
    "  var text = t.data.toLowerCase();"
    "  for (var at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {"
    "   ++n; if (t == r.startContainer && at == r.startOffset) return 'match ' + n; } }"
    " return 'match ?'; })()";

int Occurrences(const std::string& text, const std::string& word) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    int count = 0;
    for (std::size_t at = lower.find(word); at != std::string::npos;
         at = lower.find(word, at + 1)) {
        ++count;
    }
    return count;
}

std::string Padded(int page) {
    const std::string digits = std::to_string(page);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

class ReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostFolders::InstallManual(Host.Program);
        WriteFile(Opened, "");
        WriteFile(Recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + Opened.string() + "'\n");
        TempDir::Chmod(Recorder, 0755);
        // The desktop's handler for web and mail addresses is the recorder.
        const std::filesystem::path applications = Desktop.MakeDir("applications");
        WriteFile(applications / "recorder.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + Recorder.string() +
                      " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                      "x-scheme-handler/mailto;\nNoDisplay=true\n");
        WriteFile(Host.Config / "mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                  "x-scheme-handler/https=recorder.desktop\n"
                  "x-scheme-handler/mailto=recorder.desktop\n");
        ViewerOptions options;
        options.Environment["XDG_DATA_DIRS"] = Desktop.Path().string() + ":/usr/share";
        Session.emplace(Display, Host, options);
        Window = Session->Window();
        ASSERT_NE(Window, 0u);
        ASSERT_TRUE(Display.X().WaitForBounds(Window, Bounds{327, 157, 558, 440}, 5s));
    }

    // A page of the installed English manual, under a page number the sample manual leaves free.
    std::string AddPage(int number, const std::string& body) {
        const std::filesystem::path page =
            Host.Program / "DataEN/Help" / ("EN" + std::to_string(number) + ".htm");
        WriteFile(page, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>-</title>"
                        "</head><body>" +
                            body + "</body></html>");
        return FileUrl(page);
    }
    std::string Show(int page) {
        EXPECT_TRUE(Host.Send("1 2 " + std::to_string(page) + " 0 0"));
        const std::string url =
            FileUrl(Host.Program / "DataEN/Help" / ("EN" + Padded(page) + ".htm"));
        EXPECT_EQ(Session->WaitForUrl(url), url);
        return url;
    }
    // The title of the shown page once it satisfies the predicate, else the last one seen.
    std::string WaitForTitle(const std::function<bool(const std::string&)>& predicate,
                             Milliseconds timeout = 5s) {
        std::string last;
        WaitUntil(
            [&] {
                const std::vector<std::string> titles = Session->Titles();
                last = titles.empty() ? "" : titles.front();
                return predicate(last);
            },
            timeout, 100ms);
        return last;
    }
    void Xdotool(std::vector<std::string> arguments) {
        ProcessOptions options;
        options.Argv = {"xdotool"};
        options.Argv.insert(options.Argv.end(), arguments.begin(), arguments.end());
        options.Environment["DISPLAY"] = Display.Name();
        ASSERT_EQ(RunToEnd(options, 5s), (ExitStatus{0, 0}));
    }
    // Keys as a person presses them, to the window that has the focus.
    void Press(const std::string& keys) {
        Xdotool({"key", "--clearmodifiers", keys});
        usleep(150'000);
    }
    void Type(const std::string& text) { Xdotool({"type", "--delay", "30", text}); }
    // A click with a mouse button at a place of the view, inside the window.
    void ClickView(int button, int x = 200, int y = 200) {
        Xdotool({"mousemove", "--window", std::to_string(Window), std::to_string(x),
                 std::to_string(y), "click", std::to_string(button)});
        usleep(150'000);
    }

    // The long page of the sample manual, reporting which occurrence of "metronome" the selection
    // starts at and the view's height; gives the number of occurrences the page holds.
    int ShowLongPageReportingMatches() {
        const std::filesystem::path page = Host.Program / "DataEN/Help/EN015.htm";
        const std::string text = ReadFile(page).value_or("");
        WriteFile(page, text.substr(0, text.rfind("</body>")) +
                            Reporting(SelectedOccurrence + " + ' height ' + innerHeight") +
                            "</body></html>");
        Show(15);
        ClickView(1);
        EXPECT_EQ(WaitForMatch(0), 0);
        const int occurrences = Occurrences(text, "metronome");
        EXPECT_GT(occurrences, 2);
        return occurrences;
    }
    // The match the page reports once it is the expected one, else the last one reported.
    int WaitForMatch(int expected) {
        int match = -1;
        WaitUntil(
            [&] {
                const std::vector<std::string> titles = Session->Titles();
                match = titles.empty() ? -1 : std::atoi(titles.front().c_str() + 6);
                return match == expected;
            },
            5s, 100ms);
        return match;
    }
    int ViewHeight() {
        const std::vector<std::string> titles = Session->Titles();
        const std::size_t at = titles.empty() ? std::string::npos : titles.front().rfind(' ');
        return at == std::string::npos ? -1 : std::atoi(titles.front().c_str() + at + 1);
    }
    // Pixels of the find highlight's yellow in the window below the toolbar (the Glossary
    // button's image is yellow too).
    int HighlightedPixels() {
        usleep(300'000);
        const std::filesystem::path shot = Desktop / "shot.png";
        const std::filesystem::path colours = Desktop / "colours.txt";
        std::filesystem::remove(colours);
        ProcessOptions capture;
        capture.Argv = {"import", "-window", std::to_string(Window), shot.string()};
        capture.Environment["DISPLAY"] = Display.Name();
        EXPECT_EQ(RunToEnd(capture, 10s), (ExitStatus{0, 0}));
        ProcessOptions count;
        count.Argv = {"convert", shot.string(), "-crop", "+0+40",
                      "+repage", "-format",     "%c",    "histogram:info:-"};
        count.OutputFile = colours;
        EXPECT_EQ(RunToEnd(count, 10s), (ExitStatus{0, 0}));
        const std::string histogram = ReadFile(colours).value_or("");
        const std::size_t yellow = histogram.find("(255,255,0)");
        if (yellow == std::string::npos) {
            return 0;
        }
        const std::size_t line = histogram.rfind('\n', yellow);
        return std::atoi(histogram.c_str() + (line == std::string::npos ? 0 : line + 1));
    }

    // The find bar's count once it reads expected, else the texts shown last.
    std::string WaitForCount(const std::string& expected) {
        std::vector<std::string> texts;
        WaitUntil(
            [&] {
                texts = Session->ShownTexts();
                return std::find(texts.begin(), texts.end(), expected) != texts.end();
            },
            5s, 200ms);
        if (std::find(texts.begin(), texts.end(), expected) != texts.end()) {
            return expected;
        }
        std::string shown;
        for (const std::string& text : texts) {
            shown += "[" + text + "]";
        }
        return shown;
    }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
    TempDir Desktop{"sorvhelp-e2e-desktop-"};
    const std::filesystem::path Recorder = Desktop / "record.sh";
    const std::filesystem::path Opened = Desktop / "opened.txt";
    std::optional<Viewer> Session;
    WindowId Window = 0;
};

TEST_F(ReaderTest, FindWalksEveryOccurrenceOnTheLongPageAndCountsThem) {
    const int occurrences = ShowLongPageReportingMatches();
    auto count = [&](int match) {
        return std::to_string(match) + " of " + std::to_string(occurrences);
    };
    Press("ctrl+f");
    Type("metronome");
    EXPECT_EQ(WaitForMatch(1), 1);
    EXPECT_EQ(WaitForCount(count(1)), count(1));
    for (int match = 2; match <= occurrences; ++match) {
        Press("Return");
        EXPECT_EQ(WaitForMatch(match), match);
        EXPECT_EQ(WaitForCount(count(match)), count(match));
    }
    Press("Return");
    EXPECT_EQ(WaitForMatch(1), 1) << "after the last match comes the first";
    Press("shift+Return");
    EXPECT_EQ(WaitForMatch(occurrences), occurrences);
    Press("shift+F3");
    EXPECT_EQ(WaitForMatch(occurrences - 1), occurrences - 1);
    Press("F3");
    EXPECT_EQ(WaitForMatch(occurrences), occurrences);
    EXPECT_EQ(WaitForCount(count(occurrences)), count(occurrences));
    Type("x");
    EXPECT_EQ(WaitForCount("Not found"), "Not found");
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Sorvanta Help", 1s));
}

TEST_F(ReaderTest, TheFindBarSpeaksTheLanguageOfTheLastPageDisplay) {
    const std::vector<std::string> toolbarFr = {"Pr\u00e9c\u00e9dent", "Suivant",
                                                "Table des mati\u00e8res", "Index", "Glossaire"};
    EXPECT_EQ(Session->ShownTexts(), toolbarFr) << "at rest: the five buttons";
    const std::filesystem::path french = Host.Program / "DataFR/Aide/FR015.htm";
    ASSERT_TRUE(Host.Send("1 1 15 0 0"));
    ASSERT_EQ(Session->WaitForUrl(FileUrl(french)), FileUrl(french));
    ClickView(1);
    Press("ctrl+f");
    Type("tronome");
    const std::string occurrencesFr =
        std::to_string(Occurrences(ReadFile(french).value(), "tronome"));
    EXPECT_EQ(WaitForCount("1 sur " + occurrencesFr), "1 sur " + occurrencesFr);
    std::vector<std::string> expected = {"Rechercher", "Pr\u00e9c\u00e9dent", "Suivant",
                                         "1 sur " + occurrencesFr, "Toutes les pages"};
    expected.insert(expected.end(), toolbarFr.begin(), toolbarFr.end());
    EXPECT_EQ(Session->ShownTexts(), expected);

    // The language alone changes nothing; the next page display brings English, counted anew.
    ASSERT_TRUE(Host.Send("1 2"));
    usleep(500'000);
    EXPECT_EQ(Session->ShownTexts(), expected);
    const std::string english = Show(15);
    const std::string occurrencesEn = std::to_string(
        Occurrences(ReadFile(Host.Program / "DataEN/Help/EN015.htm").value(), "tronome"));
    EXPECT_EQ(WaitForCount("1 of " + occurrencesEn), "1 of " + occurrencesEn);
    EXPECT_EQ(
        Session->ShownTexts(),
        (std::vector<std::string>{"Find", "Previous", "Next", "1 of " + occurrencesEn, "All pages",
                                  "Back", "Next", "Table of Contents", "Index", "Glossary"}));
    Press("Escape");
    EXPECT_TRUE(WaitUntil([&] { return Session->ShownTexts().size() == 5; }, 3s));
}

TEST_F(ReaderTest, EscapeClosesTheFindBarAndClearsTheHighlight) {
    ShowLongPageReportingMatches();
    const int fullHeight = ViewHeight();
    EXPECT_EQ(HighlightedPixels(), 0);

    Press("ctrl+f");
    Type("metronome");
    Press("Return");
    Press("Return");
    ASSERT_EQ(WaitForMatch(3), 3);
    EXPECT_LT(ViewHeight(), fullHeight) << "the open bar takes room from the view";
    EXPECT_GT(HighlightedPixels(), 0) << "the other matches on screen are highlighted";

    Press("Escape");
    EXPECT_TRUE(WaitUntil([&] { return ViewHeight() == fullHeight; }, 3s)) << "the bar is gone";
    EXPECT_EQ(HighlightedPixels(), 0);
}

TEST_F(ReaderTest, ZoomChangesWhatThePageSeesAndIsKeptOnTheNextPage) {
    AddPage(901, Reporting("'width ' + innerWidth"));
    AddPage(902, Reporting("'width ' + innerWidth"));
    auto width = [](const std::string& title) {
        return title.rfind("width ", 0) == 0 ? std::atoi(title.c_str() + 6) : 0;
    };
    Show(901);
    const int unzoomed = width(WaitForTitle([&](const std::string& t) { return width(t) > 0; }));
    ASSERT_GT(unzoomed, 300);
    ClickView(1);

    Press("ctrl+plus");
    Press("ctrl+plus");
    const int zoomed =
        width(WaitForTitle([&](const std::string& t) { return width(t) < unzoomed; }));
    EXPECT_NEAR(zoomed, unzoomed / 1.25, 3) << "two steps up from 100% is 125%";

    Show(902);
    EXPECT_NEAR(width(WaitForTitle([&](const std::string& t) { return width(t) > 0; })), zoomed, 1);

    ClickView(1);
    Xdotool({"keydown", "ctrl"});
    ClickView(5);
    Xdotool({"keyup", "ctrl"});
    EXPECT_NEAR(width(WaitForTitle([&](const std::string& t) { return width(t) > zoomed; })),
                unzoomed / 1.1, 3)
        << "the wheel turned down with Ctrl held steps down once, to 110%";

    Press("ctrl+0");
    EXPECT_EQ(width(WaitForTitle([&](const std::string& t) { return width(t) == unzoomed; })),
              unzoomed);
    Press("ctrl+minus");
    EXPECT_NEAR(width(WaitForTitle([&](const std::string& t) { return width(t) > unzoomed; })),
                unzoomed / 0.9, 3)
        << "one step down from 100% is 90%";
}

TEST_F(ReaderTest, AltArrowsAndMouseButtonsWalkTheHistoryAsBackAndNextDo) {
    const std::string first = Show(1);
    const std::string second = Show(2);
    const std::string third = Show(3);
    ClickView(1, 300, 380);

    Press("alt+Left");
    EXPECT_EQ(Session->WaitForUrl(second), second);
    ClickView(8, 300, 380);
    EXPECT_EQ(Session->WaitForUrl(first), first);
    Press("alt+Right");
    EXPECT_EQ(Session->WaitForUrl(second), second);
    ClickView(9, 300, 380);
    EXPECT_EQ(Session->WaitForUrl(third), third);
    usleep(300'000);
    EXPECT_EQ(Session->Urls(), std::vector<std::string>{third}) << "one step per press";
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Sorvanta Help", 1s));
}

TEST_F(ReaderTest, NewWindowLinksToTheManualStayInTheViewOthersGoToTheBrowser) {
    const std::string away = "http://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/away.htm";
    const std::string links =
        "<style>a { display: block; height: 100px; }</style>"
        "<a target=\"_blank\" href=\"EN004.htm\">manual</a>"
        "<a target=\"_blank\" href=\"" +
        away +
        "\">away</a>"
        "<a href=\"#\" onclick=\"window.open('mailto:support@example.org'); return false\">"
        "mail</a>";
    const std::string page = AddPage(903, links);
    Show(903);

    ClickView(1, 100, 60);
    const std::string index = FileUrl(Host.Program / "DataEN/Help/EN004.htm");
    EXPECT_EQ(Session->WaitForUrl(index), index);
    EXPECT_EQ(ReadFile(Opened), "");

    Show(903);
    ClickView(1, 100, 160);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(Opened) == away + "\n"; }, 5s))
        << ReadFile(Opened).value_or("");
    ClickView(1, 100, 260);
    EXPECT_TRUE(
        WaitUntil([&] { return ReadFile(Opened) == away + "\nmailto:support@example.org\n"; }, 5s))
        << ReadFile(Opened).value_or("");
    EXPECT_EQ(Session->Urls(), std::vector<std::string>{page});
    EXPECT_EQ(Display.X().FindWindows("SorvHelp").size(), 1u) << "never a second viewer window";
}

TEST_F(ReaderTest, CtrlPOpensThePrintDialog) {
    Show(1);
    ClickView(1);
    Press("ctrl+p");
    std::optional<WindowId> dialog;
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (WindowId window : Display.X().FindWindows("SorvHelp")) {
                if (window != Window && Display.X().Caption(window) == "Print") {
                    dialog = window;
                }
            }
            return dialog.has_value();
        },
        15s));
    ASSERT_TRUE(dialog);
    const std::vector<WindowId> stacking = Display.X().FindWindows("SorvHelp");
    EXPECT_GT(std::find(stacking.begin(), stacking.end(), *dialog) - stacking.begin(),
              std::find(stacking.begin(), stacking.end(), Window) - stacking.begin())
        << "the dialog stands above the window, which stays on top";
    Display.X().RequestClose(*dialog);
    EXPECT_TRUE(Display.X().WaitForGone(*dialog, 5s));
    EXPECT_TRUE(Session->Program.IsRunning());
}

TEST_F(ReaderTest, ReaderKeysLeaveTheDataFolderAlone) {
    Show(1);
    ClickView(1);
    usleep(1'000'000);
    for (const char* keys :
         {"ctrl+f", "Escape", "ctrl+plus", "ctrl+0", "alt+Left", "F3", "Escape", "alt+Right"}) {
        FolderEvents events(Host.Data);
        Press(keys);
        EXPECT_EQ(events.Collect(), std::vector<std::string>{}) << keys;
    }
}

} // namespace
} // namespace e2e
