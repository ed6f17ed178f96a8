/*
 * Drives the viewer as a reader would, with keys, clicks and menu actions on a virtual display,
 * and checks what the reader then sees or can paste. The fixture gives each test a fresh host
 * folder, a sample manual and a running viewer, and the tests ask for pages through Host.Send or
 * Session->Show. What happens inside a page comes back through its title: a script keeps rewriting
 * document.title, and helpers poll Session->Titles() and parse it by fixed prefixes, so a script's
 * wording and its parser must change together. The window's own texts are read over the
 * accessibility bus and highlight colours from a screenshot. Most checks poll with a timeout,
 * because the viewer works in processes of its own.
 */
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
    // The expression is pasted in unquoted and evaluated anew at each tick, so it must be a single
    // JavaScript expression; the title then follows scrolling, selection and size with no event
    // listeners.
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

// Counts as the script above does, moving on by one character after each hit, so overlapping hits
// count too: "aa" is found twice in "aaa". Only the text is put in lower case, so the word must be
// given that way. Callers pass the page's source, so a word that also stood in a tag or attribute
// would be counted and would no longer agree with what the page shows.
int Occurrences(const std::string& text, const std::string& word) {
    std::string lower = text;
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // the bytes of accented UTF-8 letters are where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    int count = 0;
    for (std::size_t at = lower.find(word); at != std::string::npos;
         at = lower.find(word, at + 1)) {
        ++count;
    }
    return count;
}

class ReaderTest : public ::testing::Test {
  protected:
    // The manual, the recorder and the desktop settings are written before the viewer starts, so
    // it finds them from its first moment.
    void SetUp() override {
        HostFolders::InstallManual(Host.Program);
        // Created empty, so that "nothing was opened" compares equal to "" while a missing file,
        // an empty optional, does not.
        WriteFile(Opened, "");
        // Appends one line for each address, so the tests can check how many were opened and in
        // which order, not just the last one.
        WriteFile(Recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + Opened.string() + "'\n");
        TempFolder::Chmod(Recorder, 0755);
        // The desktop's handler for web and mail addresses is the recorder.
        const std::filesystem::path applications = Desktop.MakeDir("applications");
        WriteFile(applications / "recorder.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + Recorder.string() +
                      " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                      "x-scheme-handler/mailto;\nNoDisplay=true\n");
        // The desktop file only declares what the recorder can open; this list makes it the
        // default among the handlers installed on the machine.
        WriteFile(Host.Config / "mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                  "x-scheme-handler/https=recorder.desktop\n"
                  "x-scheme-handler/mailto=recorder.desktop\n");
        ViewerOptions options;
        // Desktop files are looked up in the applications folder under each of these folders, so
        // the recorder's comes first; /usr/share stays for the shared data of the system.
        options.Environment["XDG_DATA_DIRS"] = Desktop.Root().string() + ":/usr/share";
        Session.emplace(Display, Host, options);
        Window = Session->Window();
        ASSERT_NE(Window, 0u);
        // The tests click at fixed places counted from the window's corner, so the window must
        // have its starting size before any of them begins.
        ASSERT_TRUE(Display.X().WaitForBounds(Window, Bounds{327, 157, 558, 440}, 5s));
    }

    // A page of the installed English (or French) manual, under a page number the sample manual
    // leaves free.
    std::string AddPage(int number, const std::string& body, bool french = false) {
        // The slash binds tighter than +=, and += appends without a separator: 901 gives
        // DataEN/Help/EN901.htm. The number is not padded, so it needs three digits to match the
        // names of the manual's pages.
        const std::filesystem::path page =
            Host.Program / (french ? "DataFR/Aide/FR" : "DataEN/Help/EN") +=
            std::to_string(number) + ".htm";
        // The title "-" stays as it is on a page without a reporting script, which lets a test
        // tell that its page is still shown and no error page took its place.
        WriteFile(page, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>-</title>"
                        "</head><body>" +
                            body + "</body></html>");
        return FileUrl(page);
    }
    // The title of the shown page once it satisfies the predicate, else the last one seen.
    std::string WaitForTitle(const std::function<bool(const std::string&)>& predicate,
                             Milliseconds timeout = 5s) {
        std::string last;
        WaitUntil(
            [&] {
                const std::vector<std::string> titles = Session->Titles();
                // Only the first listed page is looked at. With no page listed the predicate is
                // given an empty string, so it must cope with one.
                last = titles.empty() ? "" : titles.front();
                return predicate(last);
            },
            timeout, 100ms);
        return last;
    }
    void Xdotool(const std::vector<std::string>& arguments) { RunXdotool(Display, arguments); }
    // A click with a mouse button at a place of the view, inside the window.
    void ClickView(int button, int x = 200, int y = 200) {
        // Places count from the window's top left corner with the toolbar included, so a small y
        // such as 15 hits a toolbar button. Buttons are numbered as X does: 1 left, 3 right, 5
        // wheel down, 8 back and 9 forward.
        Xdotool({"mousemove", "--window", std::to_string(Window), std::to_string(x),
                 std::to_string(y), "click", std::to_string(button)});
        // xdotool returns once the click is sent, not once it is handled; the pause keeps a key
        // pressed next from overtaking it.
        usleep(150'000);
    }
    std::optional<WindowId> WaitForPrintDialog() { return Session->WaitForDialog(Window, "Print"); }

    // The long page of the sample manual, reporting which occurrence of "metronome" the selection
    // starts at and the view's height; gives the number of occurrences the page holds.
    int ShowLongPageReportingMatches() {
        // The script goes in before the closing body tag of the installed copy, while the
        // occurrences are counted in the text read before that, so the script can add none. A
        // title then reads "match 3 height 400", which WaitForMatch and ViewHeight take apart.
        const std::filesystem::path page = Host.Program / "DataEN/Help/EN015.htm";
        const std::string text = ReadFile(page).value_or("");
        WriteFile(page, text.substr(0, text.rfind("</body>")) +
                            Reporting(SelectedOccurrence + " + ' height ' + innerHeight") +
                            "</body></html>");
        Session->Show(Host, 15);
        // A plain click gives the page the keyboard focus and leaves no selection, so the first
        // report to wait for is match 0.
        ClickView(1);
        EXPECT_EQ(WaitForMatch(0), 0);
        const int occurrences = Occurrences(text, "metronome");
        // The tests go on to the third match and step back from the last one, which would prove
        // little on a page with one or two.
        EXPECT_GT(occurrences, 2);
        return occurrences;
    }
    // The match the page reports once it is the expected one, else the last one reported.
    int WaitForMatch(int expected) {
        // The number follows "match ", six characters, and atoi stops at the space after it:
        // "match 3 height 400" gives 3. A result of -1 means that no page was listed.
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
    // Takes the number after the last space: "match 3 height 400" gives 400. It gives -1 without a
    // title or a space, and 0 when the last word is no number, so callers also ask for a height
    // above 0.
    int ViewHeight() {
        const std::vector<std::string> titles = Session->Titles();
        const std::size_t at = titles.empty() ? std::string::npos : titles.front().rfind(' ');
        return at == std::string::npos ? -1 : std::atoi(titles.front().c_str() + at + 1);
    }
    // The view's height once the window's layout has settled: the same in reports half a second
    // apart. A height read at once may be the one before the view took its place.
    int SettledViewHeight() {
        // Each try takes half a second, about five reports of the page, so two equal readings come
        // from different reports. If the height never settles, the last one read is returned.
        int height = -1;
        WaitUntil(
            [&] {
                const int before = ViewHeight();
                usleep(500'000);
                height = ViewHeight();
                return height > 0 && height == before;
            },
            10s, 100ms);
        return height;
    }
    // Pixels of one colour, "(r,g,b)", in the window below the toolbar (the Glossary button's
    // image is yellow too): the find highlight's yellow, the current match's orange.
    int PixelsOf(const std::string& colour) {
        // Lets the window paint what the last key changed before the picture is taken.
        usleep(300'000);
        const std::filesystem::path shot = Desktop / "shot.png";
        const std::filesystem::path colours = Desktop / "colours.txt";
        // Counts left by an earlier call must not be read as this one's if the conversion fails.
        std::filesystem::remove(colours);
        ProcessOptions capture;
        capture.Argv = {"import", "-window", std::to_string(Window), shot.string()};
        capture.Environment["DISPLAY"] = Display.Name();
        EXPECT_EQ(RunToEnd(capture, 10s), (ExitStatus{0, 0}));
        ProcessOptions count;
        // The crop names an offset but no size, so it keeps all below the top 40 rows, and the
        // histogram then lists one line for each colour.
        count.Argv = {"convert", shot.string(), "-crop", "+0+40",
                      "+repage", "-format",     "%c",    "histogram:info:-"};
        count.OutputFile = colours;
        EXPECT_EQ(RunToEnd(count, 10s), (ExitStatus{0, 0}));
        const std::string histogram = ReadFile(colours).value_or("");
        const std::size_t found = histogram.find(colour);
        if (found == std::string::npos) {
            return 0;
        }
        // The colour stands in the middle of its line and the count at the start, as in "  1234:
        // (255,255,0) #FFFF00 yellow". The search goes back to the line break before it, or to the
        // start of the text for the first line; atoi skips the spaces and stops at the colon,
        // giving 1234.
        const std::size_t line = histogram.rfind('\n', found);
        return std::atoi(histogram.c_str() + (line == std::string::npos ? 0 : line + 1));
    }

    // The find bar's count once it reads expected, else the texts shown last.
    std::string WaitForCount(const std::string& expected) {
        // Kept outside the lambda so that the last texts survive a timeout. The caller compares
        // the result with the expected count, so a failure prints what was shown instead, such as
        // "[Find][Close]".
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

    // The vertical scroll position the page reports, once predicate holds; -1 before a report.
    int WaitForScroll(const std::function<bool(int)>& predicate) {
        // "y 120 focused" gives 120. The prefix is checked because atoi alone would turn an
        // unrelated title into 0, which a caller waiting for the top of the page would accept.
        auto scrolled = [](const std::string& title) {
            return title.rfind("y ", 0) == 0 ? std::atoi(title.c_str() + 2) : -1;
        };
        return scrolled(
            WaitForTitle([&](const std::string& title) { return predicate(scrolled(title)); }));
    }
    // What the clipboard holds, as another program pastes it.
    std::string Clipboard() {
        const std::filesystem::path pasted = Desktop / "pasted.txt";
        // Without this, text from an earlier paste could pass for what the clipboard holds now.
        std::filesystem::remove(pasted);
        ProcessOptions paste;
        paste.Argv = {"xclip", "-o", "-selection", "clipboard"};
        paste.Environment["DISPLAY"] = Display.Name();
        paste.OutputFile = pasted;
        EXPECT_EQ(RunToEnd(paste, 5s), (ExitStatus{0, 0}));
        return ReadFile(pasted).value_or("");
    }
    // The whole list is compared, so the order counts and an extra item fails the test. It is
    // empty when no menu is open, which is how the tests wait for a menu to close.
    std::vector<std::string> MenuItems() {
        std::vector<std::string> names;
        for (const AccessibleControl& item : Session->Reader().Controls("menu item")) {
            names.push_back(item.Name);
        }
        return names;
    }
    // The document's text as a screen reader reads it, once it holds every part.
    std::string WaitForDocumentText(const std::vector<std::string>& parts) {
        // After a timeout the last text is still returned, so the caller can check part by part
        // and name the missing one.
        std::string text;
        WaitUntil(
            [&] {
                text = Session->Reader().DocumentText();
                return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                    return text.find(part) != std::string::npos;
                });
            },
            5s, 200ms);
        return text;
    }

    // Written just as the histogram prints a colour, since PixelsOf searches for this very text; a
    // shade one step away does not count.
    static inline const std::string Yellow = "(255,255,0)";
    // The current match's colour as the engine blends it over the page.
    static inline const std::string Orange = "(255,140,51)";

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
    // Must stay above Recorder and Opened, whose initialisers use it: members are initialised in
    // the order they are declared.
    TempFolder Desktop{"sorvhelp-e2e-desktop-"};
    const std::filesystem::path Recorder = Desktop / "record.sh";
    const std::filesystem::path Opened = Desktop / "opened.txt";
    // Optional because the viewer can start only after SetUp has written the manual and the
    // desktop files, and because one test replaces it with a viewer of other options. Declared
    // after the display and the folders, it is destroyed before them, so the viewer never outlives
    // what it uses.
    std::optional<Viewer> Session;
    WindowId Window = 0;
};

// Two sources must agree at each step: the page's own selection, which says where the match is,
// and the count in the find bar.
TEST_F(ReaderTest, FindWalksEveryOccurrenceOnTheLongPageAndCountsThem) {
    const int occurrences = ShowLongPageReportingMatches();
    auto count = [&](int match) {
        return std::to_string(match) + " of " + std::to_string(occurrences);
    };
    Session->Press("ctrl+f");
    Session->Type("metronome");
    // Typing alone selects the first match; Return is needed only from the second on, so the loop
    // starts at 2.
    EXPECT_EQ(WaitForMatch(1), 1);
    EXPECT_EQ(WaitForCount(count(1)), count(1));
    for (int match = 2; match <= occurrences; ++match) {
        Session->Press("Return");
        EXPECT_EQ(WaitForMatch(match), match);
        EXPECT_EQ(WaitForCount(count(match)), count(match));
    }
    Session->Press("Return");
    EXPECT_EQ(WaitForMatch(1), 1) << "after the last match comes the first";
    Session->Press("shift+Return");
    EXPECT_EQ(WaitForMatch(occurrences), occurrences);
    Session->Press("shift+F3");
    EXPECT_EQ(WaitForMatch(occurrences - 1), occurrences - 1);
    Session->Press("F3");
    EXPECT_EQ(WaitForMatch(occurrences), occurrences);
    EXPECT_EQ(WaitForCount(count(occurrences)), count(occurrences));
    // The letter joins the word already in the bar, making "metronomex", which the page does not
    // hold.
    Session->Type("x");
    EXPECT_EQ(WaitForCount("Not found"), "Not found");
    // The page rewrites its own title ten times a second here, and the window's caption must not
    // follow it.
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Sorvanta Help", 1s));
}

TEST_F(ReaderTest, TheFindBarSpeaksTheLanguageOfTheLastPageDisplay) {
    const std::vector<std::string> toolbarFr = {"Pr\u00e9c\u00e9dent", "Suivant",
                                                "Table des mati\u00e8res", "Index", "Glossaire"};
    EXPECT_EQ(Session->ShownTexts(), toolbarFr) << "at rest: the five buttons";
    const std::filesystem::path french = Host.Program / "DataFR/Aide/FR015.htm";
    // In a page command the second number is the language, 1 for French and 2 for English, and the
    // third the page: this one shows FR015.htm.
    ASSERT_TRUE(Host.Send("1 1 15 0 0"));
    ASSERT_EQ(Session->WaitForUrl(FileUrl(french)), FileUrl(french));
    ClickView(1);
    Session->Press("ctrl+f");
    // This part of the word has no accented letter, so the same search works on the French and the
    // English page, and counting bytes in the source is enough.
    Session->Type("tronome");
    const std::string occurrencesFr =
        std::to_string(Occurrences(ReadFile(french).value(), "tronome"));
    EXPECT_EQ(WaitForCount("1 sur " + occurrencesFr), "1 sur " + occurrencesFr);
    // The bar's texts come before the toolbar's, and the comparison covers the whole window, so a
    // label left in the other language fails it.
    std::vector<std::string> expected = {"Rechercher",
                                         "R\u00e9sultat pr\u00e9c\u00e9dent",
                                         "R\u00e9sultat suivant",
                                         "1 sur " + occurrencesFr,
                                         "Toutes les pages",
                                         "Fermer"};
    expected.insert(expected.end(), toolbarFr.begin(), toolbarFr.end());
    EXPECT_EQ(Session->ShownTexts(), expected);

    // The language alone changes nothing; the next page display brings English, counted anew.
    ASSERT_TRUE(Host.Send("1 2"));
    // Nothing should change, so there is no event to wait for; the pause gives a wrong change time
    // to appear before the texts are compared.
    usleep(500'000);
    EXPECT_EQ(Session->ShownTexts(), expected);
    const std::string english = Session->Show(Host, 15);
    const std::string occurrencesEn = std::to_string(
        Occurrences(ReadFile(Host.Program / "DataEN/Help/EN015.htm").value(), "tronome"));
    // The bar stays open and keeps its word across the page change, so the count must now be that
    // of the English page.
    EXPECT_EQ(WaitForCount("1 of " + occurrencesEn), "1 of " + occurrencesEn);
    EXPECT_EQ(Session->ShownTexts(),
              (std::vector<std::string>{"Find", "Previous Match", "Next Match",
                                        "1 of " + occurrencesEn, "All pages", "Close", "Back",
                                        "Next", "Table of Contents", "Index", "Glossary"}));
    Session->Press("Escape");
    EXPECT_TRUE(WaitUntil([&] { return Session->ShownTexts().size() == 5; }, 3s));
}

TEST_F(ReaderTest, EscapeClosesTheFindBarAndClearsTheHighlight) {
    ShowLongPageReportingMatches();
    // Measured before the bar opens, as the height to which the view must return once the bar is
    // closed.
    const int fullHeight = SettledViewHeight();
    // Shows that the page has no yellow of its own, so yellow found later comes from the
    // highlight.
    EXPECT_EQ(PixelsOf(Yellow), 0);

    Session->Press("ctrl+f");
    Session->Type("metronome");
    // Typing has selected match 1, so two presses of Return lead to match 3. With the current
    // match there, others remain in yellow around it.
    Session->Press("Return");
    Session->Press("Return");
    ASSERT_EQ(WaitForMatch(3), 3);
    EXPECT_TRUE(WaitUntil([&] { return ViewHeight() > 0 && ViewHeight() < fullHeight; }, 3s))
        << "the open bar takes room from the view";
    EXPECT_GT(PixelsOf(Yellow), 0) << "the other matches on screen are highlighted";
    EXPECT_GT(PixelsOf(Orange), 0) << "the current match stands out in a colour of its own";

    Session->Press("Escape");
    EXPECT_TRUE(WaitUntil([&] { return ViewHeight() == fullHeight; }, 3s)) << "the bar is gone";
    EXPECT_EQ(PixelsOf(Yellow), 0);
    EXPECT_EQ(PixelsOf(Orange), 0);
}

// The page measures its width in its own pixels, which grow with the zoom, so the reported number
// shrinks: a view 550 wide reports 440 at 125%, 500 at 110% and about 611 at 90%. The tolerance of
// 3 takes up rounding.
TEST_F(ReaderTest, ZoomChangesWhatThePageSeesAndIsKeptOnTheNextPage) {
    AddPage(901, Reporting("'width ' + innerWidth"));
    AddPage(902, Reporting("'width ' + innerWidth"));
    auto width = [](const std::string& title) {
        return title.rfind("width ", 0) == 0 ? std::atoi(title.c_str() + 6) : 0;
    };
    Session->Show(Host, 901);
    const int unzoomed = width(WaitForTitle([&](const std::string& t) { return width(t) > 0; }));
    ASSERT_GT(unzoomed, 300);
    ClickView(1);

    Session->Press("ctrl+plus");
    Session->Press("ctrl+plus");
    const int zoomed =
        width(WaitForTitle([&](const std::string& t) { return width(t) < unzoomed; }));
    EXPECT_NEAR(zoomed, unzoomed / 1.25, 3) << "two steps up from 100% is 125%";

    // This page was never zoomed itself; the same width here shows that the zoom belongs to the
    // view and not to one page.
    Session->Show(Host, 902);
    EXPECT_NEAR(width(WaitForTitle([&](const std::string& t) { return width(t) > 0; })), zoomed, 1);

    ClickView(1);
    // Ctrl is held down across a separate click command, since button 5 is the wheel turned down.
    // It must be released afterwards, or it would be added to the keys that follow.
    Xdotool({"keydown", "ctrl"});
    ClickView(5);
    Xdotool({"keyup", "ctrl"});
    EXPECT_NEAR(width(WaitForTitle([&](const std::string& t) { return width(t) > zoomed; })),
                unzoomed / 1.1, 3)
        << "the wheel turned down with Ctrl held steps down once, to 110%";

    // Back at 100% the width must be exactly the first one, with no tolerance, so a zoom that only
    // comes near fails.
    Session->Press("ctrl+0");
    EXPECT_EQ(width(WaitForTitle([&](const std::string& t) { return width(t) == unzoomed; })),
              unzoomed);
    Session->Press("ctrl+minus");
    EXPECT_NEAR(width(WaitForTitle([&](const std::string& t) { return width(t) > unzoomed; })),
                unzoomed / 0.9, 3)
        << "one step down from 100% is 90%";
}

TEST_F(ReaderTest, AltArrowsAndMouseButtonsWalkTheHistoryAsBackAndNextDo) {
    const std::string first = Session->Show(Host, 1);
    const std::string second = Session->Show(Host, 2);
    const std::string third = Session->Show(Host, 3);
    ClickView(1, 300, 380);

    // The history is pages 1, 2, 3 with the view on 3. The key goes back to 2, button 8 to 1, the
    // other key forward to 2 and button 9 to 3, so keys and mouse buttons must work on the same
    // history.
    Session->Press("alt+Left");
    EXPECT_EQ(Session->WaitForUrl(second), second);
    ClickView(8, 300, 380);
    EXPECT_EQ(Session->WaitForUrl(first), first);
    Session->Press("alt+Right");
    EXPECT_EQ(Session->WaitForUrl(second), second);
    ClickView(9, 300, 380);
    EXPECT_EQ(Session->WaitForUrl(third), third);
    usleep(300'000);
    EXPECT_EQ(Session->Urls(), std::vector<std::string>{third}) << "one step per press";
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Sorvanta Help", 1s));
}

TEST_F(ReaderTest, NewWindowLinksToTheManualStayInTheViewOthersGoToTheBrowser) {
    const std::string away = "http://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/away.htm";
    // Each link is a block 100 pixels high, so clicks 100 apart, at 60, 160 and 260, hit the
    // first, second and third. The last handler returns false, which stops the "#" from being
    // followed and leaves the page's address as it was.
    const std::string links =
        "<style>a { display: block; height: 100px; }</style>"
        "<a target=\"_blank\" href=\"EN004.htm\">manual</a>"
        "<a target=\"_blank\" href=\"" +
        away +
        "\">away</a>"
        "<a href=\"#\" onclick=\"window.open('mailto:support@example.org'); return false\">"
        "mail</a>";
    const std::string page = AddPage(903, links);
    Session->Show(Host, 903);

    ClickView(1, 100, 60);
    const std::string index = FileUrl(Host.Program / "DataEN/Help/EN004.htm");
    EXPECT_EQ(Session->WaitForUrl(index), index);
    // A link into the manual must not reach the desktop's handler as well.
    EXPECT_EQ(ReadFile(Opened), "");

    // The first link moved the view to another page, so the page of links is shown again for the
    // next two clicks.
    Session->Show(Host, 903);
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
    Session->Show(Host, 1);
    ClickView(1);
    Session->Press("ctrl+p");
    const std::optional<WindowId> dialog = WaitForPrintDialog();
    ASSERT_TRUE(dialog);
    // The check takes this list as running from the lowest window to the topmost, so a later place
    // means nearer the reader.
    const std::vector<WindowId> stacking = Display.X().FindWindows("SorvHelp");
    EXPECT_GT(std::find(stacking.begin(), stacking.end(), *dialog) - stacking.begin(),
              std::find(stacking.begin(), stacking.end(), Window) - stacking.begin())
        << "the dialog stands above the window, which stays on top";
    Display.X().RequestClose(*dialog);
    EXPECT_TRUE(Display.X().WaitForGone(*dialog, 5s));
    EXPECT_TRUE(Session->Program.IsRunning());
}

TEST_F(ReaderTest, ReaderKeysLeaveTheDataFolderAlone) {
    Session->Show(Host, 1);
    ClickView(1);
    // Gives the writes that go with the start and the page display time to end, so they are not
    // put down to the first key.
    usleep(1'000'000);
    for (const char* keys :
         {"ctrl+f", "Escape", "ctrl+plus", "ctrl+0", "alt+Left", "F3", "Escape", "alt+Right"}) {
        // A new watch for each key, in place before the press, so that a write is reported under
        // the key that caused it.
        FolderEvents events(Host.Data);
        Session->Press(keys);
        EXPECT_EQ(events.Collect(), std::vector<std::string>{}) << keys;
    }
}

TEST_F(ReaderTest, PageKeysScrollThePageWithNoClickFirst) {
    // The page is slow to answer a key it leaves alone, as a busy page is: the engine hands such
    // a key back to the window only then, once Ctrl+F has already moved the focus to the find bar.
    const std::string slowToAnswerKeys =
        "<script>addEventListener('keydown', function () {"
        " var start = Date.now(); while (Date.now() - start < 500) {} });</script>";
    // The page is far taller than the view, so there is room to scroll. Its title reads like "y
    // 120 focused", or "y 120" while the keyboard focus is elsewhere.
    AddPage(904, "<div style=\"height: 5000px\">top of the page</div>" + slowToAnswerKeys +
                     Reporting("'y ' + scrollY + (document.hasFocus() ? ' focused' : '')"));
    // BeforeCommand runs before the page is asked for, AfterCommand once the page stands at its
    // top.
    struct Row {
        const char* Name;
        std::function<void()> BeforeCommand;
        std::function<void()> AfterCommand;
    };
    // The first row must stay first: it covers a viewer in which nothing has been clicked yet, and
    // the next row clicks.
    const Row rows[] = {
        {"the first page after the start", [] {}, [] {}},
        {"a command after a click on a toolbar button",
         [&] {
             ClickView(1, 400, 15);
             const std::string glossary = FileUrl(Host.Program / "DataEN/Help/glossary.htm");
             EXPECT_EQ(Session->WaitForUrl(glossary), glossary);
         },
         [] {}},
        {"Escape closing the find bar", [] {},
         [&] {
             Session->Press("ctrl+f");
             Session->Type("top");
             // The engine finds in its own process; the count says it is done, as a reader sees.
             EXPECT_EQ(WaitForCount("1 of 1"), "1 of 1");
             Session->Press("Escape");
         }},
        {"the find bar's close button", [] {},
         [&] {
             Session->Press("ctrl+f");
             Session->Type("top");
             // The button is pressed through the accessibility bus, which does not wait for the
             // keys typed before it: the count says they have arrived and the find is done.
             EXPECT_EQ(WaitForCount("1 of 1"), "1 of 1");
             EXPECT_TRUE(Session->Reader().DoAction("push button", "Close"));
             EXPECT_TRUE(WaitUntil([&] { return Session->ShownTexts().size() == 5; }, 3s));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        row.BeforeCommand();
        Session->Show(Host, 904);
        // The rows before have scrolled this same page, so the test waits for the top; otherwise
        // an old position could pass for the effect of Page Down.
        ASSERT_EQ(WaitForScroll([](int y) { return y == 0; }), 0);
        row.AfterCommand();
        // The page takes the focus a moment after the bar closes; a reader's keys go to it once
        // it has it, as the page itself tells.
        const auto focused = [](const std::string& title) { return title.ends_with(" focused"); };
        EXPECT_TRUE(focused(WaitForTitle(focused))) << "the page has the keyboard focus";
        // "Next" is the X name of the Page Down key.
        Session->Press("Next");
        EXPECT_GT(WaitForScroll([](int y) { return y > 0; }), 0) << "Page Down scrolled the page";
        const int afterPageDown = WaitForScroll([](int y) { return y > 0; });
        Session->Press("End");
        EXPECT_GT(WaitForScroll([&](int y) { return y > afterPageDown; }), afterPageDown);
    }
}

TEST_F(ReaderTest, PagesThatCannotBeShownGiveAPageOfTheViewerInTheWindowsLanguage) {
    // The port was just found free, so nothing answers there and the connection fails without any
    // outside network.
    const std::string away = "http://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/away.htm";
    const std::string link =
        "<a style=\"display: block; height: 100px\" href=\"" + away + "\">away</a>";
    AddPage(905, link);
    AddPage(905, link, true);
    struct Row {
        const char* Name;
        bool French;
        // Shows the page that cannot be shown.
        std::function<void()> Fail;
        std::string Address;
        std::vector<std::string> Expected;
        // Where the page's link to the contents must lead. The missing French page is asked for
        // with 4 as the last number and leads to FR002; the other rows lead to page 003 of their
        // language.
        std::string Contents;
    };
    const Row rows[] = {
        {"French missing page",
         true,
         [&] { ASSERT_TRUE(Host.Send("1 1 77 0 4")); },
         FileUrl(Host.Program / "DataFR/Aide/FR077.htm"),
         {"Page introuvable", "Cette page de l'aide n'est pas install\u00e9e :",
          (Host.Program / "DataFR/Aide/FR077.htm").string(), "Table des mati\u00e8res"},
         FileUrl(Host.Program / "DataFR/Aide/FR002.htm")},
        {"English missing page",
         false,
         [&] { ASSERT_TRUE(Host.Send("1 2 77 0 0")); },
         FileUrl(Host.Program / "DataEN/Help/EN077.htm"),
         {"Page not found", "This page of the help is not installed:",
          (Host.Program / "DataEN/Help/EN077.htm").string(), "Table of Contents"},
         FileUrl(Host.Program / "DataEN/Help/EN003.htm")},
        {"French unreachable site",
         true,
         [&] {
             Session->Show(Host, 905, true);
             ClickView(1, 100, 80);
         },
         away,
         {"Site inaccessible", "Le site n'a pas pu \u00eatre joint.", away,
          "Table des mati\u00e8res"},
         FileUrl(Host.Program / "DataFR/Aide/FR003.htm")},
        {"English unreachable site",
         false,
         [&] {
             Session->Show(Host, 905);
             ClickView(1, 100, 80);
         },
         away,
         {"Site unreachable", "The site could not be reached.", away, "Table of Contents"},
         FileUrl(Host.Program / "DataEN/Help/EN003.htm")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Fail();
        // The viewer's own page stands at the address that was asked for, so the address alone
        // does not show that the load failed; the text checked next does.
        EXPECT_EQ(Session->WaitForUrl(row.Address), row.Address);
        const std::string text = WaitForDocumentText(row.Expected);
        for (const std::string& part : row.Expected) {
            EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << text;
        }
        EXPECT_EQ(Session->Captions(), row.French ? FrenchCaptions : EnglishCaptions);
        // The link to the contents, reached with the keyboard, shows what Contents shows.
        Session->Press("Tab");
        Session->Press("Return");
        EXPECT_EQ(Session->WaitForUrl(row.Contents), row.Contents);
    }
    EXPECT_TRUE(Session->Program.IsRunning());
}

TEST_F(ReaderTest, TheContextMenuSpeaksTheWindowsLanguageAndCopiesALinksAddress) {
    // The link covers the top 100 pixels of the page and the paragraph the 300 below, so a click
    // at 80 lands on the link and one at 250 on plain text.
    const std::string body =
        "<a style=\"display: block; height: 100px\" href=\"EN004.htm\">link</a>"
        "<p style=\"height: 300px\">text</p>";
    const std::string english = AddPage(906, body);
    AddPage(906, body, true);
    struct Row {
        const char* Name;
        bool French;
        std::vector<std::string> OnLink;
        std::vector<std::string> OnText;
        const char* CopyLink;
    };
    const Row rows[] = {
        {"French",
         true,
         {"Pr\u00e9c\u00e9dent", "Suivant", "Copier l'adresse du lien", "Tout s\u00e9lectionner",
          "Rechercher dans la page", "Imprimer", "Agrandir", "R\u00e9duire", "Taille normale"},
         {"Pr\u00e9c\u00e9dent", "Suivant", "Tout s\u00e9lectionner", "Rechercher dans la page",
          "Imprimer", "Agrandir", "R\u00e9duire", "Taille normale"},
         "Copier l'adresse du lien"},
        {"English",
         false,
         {"Back", "Next", "Copy Link Address", "Select All", "Find in Page", "Print", "Zoom In",
          "Zoom Out", "Actual Size"},
         {"Back", "Next", "Select All", "Find in Page", "Print", "Zoom In", "Zoom Out",
          "Actual Size"},
         "Copy Link Address"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string page = Session->Show(Host, 906, row.French);
        ClickView(3, 100, 80);
        EXPECT_TRUE(WaitUntil([&] { return MenuItems() == row.OnLink; }, 5s))
            << testing::PrintToString(MenuItems());
        // The menu must be gone before the next click, which would otherwise only act on the open
        // menu.
        Session->Press("Escape");
        EXPECT_TRUE(WaitUntil([&] { return MenuItems().empty(); }, 3s));
        ClickView(3, 100, 250);
        EXPECT_TRUE(WaitUntil([&] { return MenuItems() == row.OnText; }, 5s))
            << testing::PrintToString(MenuItems());
        Session->Press("Escape");
        EXPECT_TRUE(WaitUntil([&] { return MenuItems().empty(); }, 3s));

        ClickView(3, 100, 80);
        ASSERT_TRUE(WaitUntil([&] { return !MenuItems().empty(); }, 5s));
        EXPECT_TRUE(Session->Reader().DoAction("menu item", row.CopyLink));
        // The link is relative to the page that holds it, so on the French page it names EN004.htm
        // in the French folder. That file need not exist, as the address is only copied. The two
        // rows expect different addresses, so what the first left on the clipboard cannot satisfy
        // the second.
        const std::string target = FileUrl(
            Host.Program / (row.French ? "DataFR/Aide/EN004.htm" : "DataEN/Help/EN004.htm"));
        EXPECT_TRUE(WaitUntil([&] { return Clipboard() == target; }, 3s)) << Clipboard();
        EXPECT_EQ(Session->Urls(), std::vector<std::string>{page}) << "the page stays";
    }
    EXPECT_EQ(Display.X().FindWindows("SorvHelp").size(), 1u) << "no other window";
}

TEST_F(ReaderTest, AContextMenuItemDoesWhatItsKeyDoes) {
    Session->Show(Host, 15);
    ClickView(3, 200, 200);
    ASSERT_TRUE(WaitUntil([&] { return !MenuItems().empty(); }, 5s));
    EXPECT_TRUE(Session->Reader().DoAction("menu item", "Find in Page"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            // At rest the first text is the toolbar's first button, so "Find" in front means that
            // the bar has opened.
            const std::vector<std::string> texts = Session->ShownTexts();
            return !texts.empty() && texts.front() == "Find";
        },
        3s))
        << testing::PrintToString(Session->ShownTexts());
}

TEST_F(ReaderTest, APlainMailLinkReachesTheMailProgramOtherSchemesLeaveThePage) {
    const std::string page =
        AddPage(907, "<style>a { display: block; height: 100px; }</style>"
                     "<a href=\"mailto:support@example.org?subject=Aide\">mail</a>"
                     "<a href=\"tel:+33100000000\">phone</a>"
                     "<a href=\"ftp://127.0.0.1/file.txt\">transfer</a>");
    Session->Show(Host, 907);
    ClickView(1, 100, 80);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(Opened) == "mailto:support@example.org?subject=Aide\n"; }, 5s))
        << ReadFile(Opened).value_or("");
    // These two clicks must do nothing, so there is no result to wait for: after a fixed second
    // the recorder must still hold the one mail address.
    ClickView(1, 100, 180);
    ClickView(1, 100, 280);
    usleep(1'000'000);
    EXPECT_EQ(ReadFile(Opened), "mailto:support@example.org?subject=Aide\n");
    EXPECT_EQ(Session->Urls(), std::vector<std::string>{page});
    EXPECT_EQ(Session->Titles(), std::vector<std::string>{"-"}) << "no error page";
}

TEST_F(ReaderTest, TheFindBarHasNamesOfItsOwnAndACloseButtonAndFitsTheNarrowestWindow) {
    Session->Show(Host, 15);
    Session->Press("ctrl+f");
    Session->Type("metronome");
    const int occurrences =
        Occurrences(ReadFile(Host.Program / "DataEN/Help/EN015.htm").value(), "metronome");
    const std::string count = "1 of " + std::to_string(occurrences);
    ASSERT_EQ(WaitForCount(count), count);
    std::vector<std::string> buttons;
    for (const AccessibleControl& button : Session->Reader().Controls("push button")) {
        buttons.push_back(button.Name);
    }
    // Sorting brings equal names side by side, where adjacent_find sees them; the unsorted list is
    // kept for the message.
    std::vector<std::string> sorted = buttons;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << "no two buttons share a name: " << testing::PrintToString(buttons);

    // The narrowest window the viewer keeps: every control of the bar whole inside it.
    Display.X().ResizeTo(Window, 200, 150);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto bounds = Display.X().OuterBounds(Window);
            return bounds && bounds->Width == 200 && bounds->Height == 150;
        },
        5s));
    // The window has its new size before the controls inside are laid out again, so their places
    // are read a little later.
    usleep(500'000);
    const std::optional<Bounds> client = Display.X().ClientBounds(Window);
    ASSERT_TRUE(client);
    for (const AccessibleControl& control : Session->Reader().Controls({"label", "push button"})) {
        // Leaves out the toolbar's buttons and keeps the find bar's controls; "Match" stands for
        // both Previous Match and Next Match. The names are English, which holds because an
        // English page was shown first.
        if (control.Name != "Find" && control.Name != count && control.Name != "All pages" &&
            control.Name != "Close" && control.Name.find("Match") == std::string::npos) {
            continue;
        }
        SCOPED_TRACE(control.Name);
        const Bounds& at = control.Extents;
        EXPECT_GE(at.Left, client->Left);
        EXPECT_LE(at.Left + at.Width, client->Left + client->Width);
        EXPECT_LE(at.Top + at.Height, client->Top + client->Height);
    }

    EXPECT_TRUE(Session->Reader().DoAction("push button", "Close"));
    EXPECT_TRUE(WaitUntil([&] { return Session->ShownTexts().size() == 5; }, 3s))
        << testing::PrintToString(Session->ShownTexts());
}

// What the viewer leaves in its home folder (also its working folder and the parent of its cache
// and data folders) and writes on its terminal over pages, finds and a print.
TEST_F(ReaderTest, ASessionWritesNothingOutsideTheDataFolderAndNothingOnTheTerminal) {
    Session.reset();
    // Kept outside the viewer's home folder, so that the output file is not itself counted among
    // the files found there.
    const std::filesystem::path output = Desktop / "terminal.txt";
    ViewerOptions options;
    options.OutputFile = output;
    Session.emplace(Display, Host, options);
    // The helpers click in the window stored here, which would otherwise still be that of the
    // viewer just ended.
    Window = Session->Window();
    ASSERT_NE(Window, 0u);
    auto homeFiles = [&] {
        std::vector<std::string> files;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(Session->Scratch.Root())) {
            files.push_back(std::filesystem::relative(entry.path(), Session->Scratch.Root()));
        }
        // A directory iterator gives files in no fixed order, so two listings compare equal only
        // when sorted.
        std::sort(files.begin(), files.end());
        return files;
    };
    // Taken once the window exists, so files made during the start belong to the starting point.
    // Only names are compared, not contents.
    const std::vector<std::string> before = homeFiles();

    Session->Show(Host, 1);
    Session->Show(Host, 15);
    Session->Press("ctrl+f");
    Session->Type("metronome");
    Session->Press("Return");
    Session->Press("Escape");
    ASSERT_TRUE(Host.Send("1 2 77 0 0"));
    ClickView(3);
    Session->Press("Escape");
    Session->Show(Host, 1);
    Session->Press("ctrl+p");
    const std::optional<WindowId> dialog = WaitForPrintDialog();
    ASSERT_TRUE(dialog);
    Display.X().RequestClose(*dialog);
    EXPECT_TRUE(Display.X().WaitForGone(*dialog, 5s));
    ASSERT_TRUE(Host.Send("2"));
    // The viewer must have ended before the last checks, so that what it writes while closing is
    // counted too. Its home folder can still be listed, because Session is still held.
    EXPECT_EQ(Session->Program.WaitForExit(10s), (ExitStatus{0, 0}));

    EXPECT_EQ(homeFiles(), before);
    EXPECT_EQ(ReadFile(output), "");
}

} // namespace
} // namespace e2e
