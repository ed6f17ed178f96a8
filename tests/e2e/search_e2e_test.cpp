#include "viewer_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <unistd.h>

namespace e2e {
namespace {

// The reader's search of every page, seen as a screen reader presents it.
class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostFolders::InstallManual(Host.Program);
        Session.emplace(Display, Host);
        Window = Session->Window();
        ASSERT_NE(Window, 0u);
        ASSERT_TRUE(Display.X().WaitForBounds(Window, Bounds{327, 157, 558, 440}, 5s));
    }

    std::string PageUrl(int language, int page) const {
        return FileUrl(InstalledPage(Host.Program, language == 1, page));
    }
    void Xdotool(const std::vector<std::string>& arguments) { RunXdotool(Display, arguments); }
    void ClickAt(const Bounds& bounds) {
        Xdotool({"mousemove", std::to_string(bounds.Left + bounds.Width / 2),
                 std::to_string(bounds.Top + bounds.Height / 2), "click", "1"});
    }

    // The headings and links of the page shown, once its heading reads heading.
    std::vector<AccessibleControl> WaitForPage(const std::string& heading) {
        std::vector<AccessibleControl> content;
        WaitUntil(
            [&] {
                content = Session->Reader().DocumentContent({"heading", "link"});
                return !content.empty() && content.front().Name == heading;
            },
            10s, 200ms);
        return content;
    }
    std::vector<std::string> Names(const std::vector<AccessibleControl>& controls) {
        std::vector<std::string> names;
        for (const AccessibleControl& control : controls) {
            names.push_back(control.Role + ": " + control.Name);
        }
        return names;
    }
    // A shown text of the viewer's own controls once one starts with prefix; empty if none.
    std::string WaitForShownText(const std::string& prefix) {
        std::string found;
        WaitUntil(
            [&] {
                for (const std::string& text : Session->ShownTexts()) {
                    if (text.starts_with(prefix)) {
                        found = text;
                        return true;
                    }
                }
                return false;
            },
            5s, 200ms);
        return found;
    }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
    std::optional<Viewer> Session;
    WindowId Window = 0;
};

TEST_F(SearchTest, ResultsInEnglishOpenOnTheMatchAndBackReturnsToThem) {
    Session->Show(Host, 15);
    EXPECT_EQ(Session->ShownTexts(), EnglishCaptions) << "at rest the window is unchanged";
    Session->Press("ctrl+f");
    Session->Type("rests");
    Session->Press("ctrl+shift+f");
    const std::string results = "sorvhelp-search://results/en?q=rests";
    ASSERT_EQ(Session->WaitForUrl(results, 10s), results);
    const std::vector<AccessibleControl> content = WaitForPage("Search: rests");
    const std::vector<std::string> names = Names(content);
    ASSERT_GE(names.size(), 3u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "heading: Search: rests");
    // The results are the page's first links, the best first.
    EXPECT_EQ(names[1], "link: 16 \u2013 Rests");
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& name) { return name.starts_with("link: "); }),
              9);

    ClickAt(content[1].Extents);
    const std::string rests = PageUrl(2, 16);
    EXPECT_EQ(Session->WaitForUrl(rests), rests);
    const std::string count = WaitForShownText("1 of ");
    EXPECT_FALSE(count.empty()) << ::testing::PrintToString(Session->ShownTexts());
    EXPECT_GT(std::atoi(count.c_str() + 5), 1) << count;

    Session->Press("alt+Left");
    EXPECT_EQ(Session->WaitForUrl(results), results);
    EXPECT_EQ(Names(WaitForPage("Search: rests")), names);
    Session->Press("alt+Right");
    EXPECT_EQ(Session->WaitForUrl(rests), rests);
}

TEST_F(SearchTest, EnterWithNoMatchOnThePageSearchesEveryPageInFrench) {
    Session->Show(Host, 15, true);
    Session->Press("ctrl+f");
    Session->Type("choeur");
    EXPECT_EQ(WaitForShownText("Aucun"), "Aucun r\u00e9sultat");
    Session->Press("Return");
    const std::string results = "sorvhelp-search://results/fr?q=choeur";
    ASSERT_EQ(Session->WaitForUrl(results, 10s), results);
    EXPECT_EQ(Names(WaitForPage("Recherche : choeur")),
              // The contents page comes after the page that treats the word.
              (std::vector<std::string>{"heading: Recherche : choeur",
                                        "link: 12 \u2013 Cr\u00e9er une nouvelle partition",
                                        "link: 2 \u2013 Sommaire pour utilisateurs avanc\u00e9s"}));
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Aide Sorvanta", 1s))
        << "the captions do not change";
}

TEST_F(SearchTest, TheBarsButtonAndTheNoMatchPageLinkToTheIndex) {
    Session->Show(Host, 15);
    Session->Press("ctrl+f");
    Session->Type("zqxj");
    ASSERT_TRUE(Session->Reader().DoAction("push button", "All pages"));
    const std::string results = "sorvhelp-search://results/en?q=zqxj";
    ASSERT_EQ(Session->WaitForUrl(results, 10s), results);
    const std::vector<AccessibleControl> content = WaitForPage("Search: zqxj");
    ASSERT_EQ(Names(content), (std::vector<std::string>{"heading: Search: zqxj", "link: Index"}));
    ClickAt(content[1].Extents);
    EXPECT_EQ(Session->WaitForUrl(PageUrl(2, 4)), PageUrl(2, 4));
}

TEST_F(SearchTest, CommandsAreTakenWhileALargeIndexBuildsAndItsResultsStayBehindThem) {
    // About 70 MB of pages of varied words: building their index takes seconds.
    unsigned seed = 1;
    for (int page = 1000; page < 3000; ++page) {
        std::string body;
        while (body.size() < 36 * 1024) {
            body += "<p>";
            for (int word = 0; word < 40; ++word) {
                seed = seed * 1103515245u + 12345u;
                body += "w" + std::to_string((seed >> 8) % 50000) + " ";
            }
            body += "notes staves</p>\n";
        }
        WriteFile(Host.Program / "DataEN/Help" / ("EN" + std::to_string(page) + ".htm"),
                  "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>-</title></head>"
                  "<body><h1>Generated " +
                      std::to_string(page) + "</h1>" + body + "</body></html>");
    }
    const std::string first = Session->Show(Host, 15);
    Session->Press("ctrl+f");
    Session->Type("staves");
    EXPECT_EQ(WaitForShownText("Not"), "Not found");
    Session->Press("Return");
    // The command is taken and carried out while the index builds (for seconds: a build on the
    // window's thread would hold the command past the deadline)...
    ASSERT_TRUE(Host.Send("1 1 16 0 0", 1s));
    const std::string french = PageUrl(1, 16);
    EXPECT_EQ(Session->WaitForUrl(french), french);
    EXPECT_TRUE(Display.X().WaitForCaption(Window, "Aide Sorvanta", 1s));
    // ...and its results, which come later, are not shown over the page the host asked for. A
    // search asked now in French waits for that build, then shows; the history holds the English
    // page, the French one, and the French results.
    Session->Press("ctrl+shift+f");
    const std::string results = "sorvhelp-search://results/fr?q=staves";
    EXPECT_EQ(Session->WaitForUrl(results, 60s), results);
    Session->Press("alt+Left");
    EXPECT_EQ(Session->WaitForUrl(french), french);
    Session->Press("alt+Left");
    EXPECT_EQ(Session->WaitForUrl(first), first);
}

struct OpenedResult {
    const char* Name;
    int Language;
    const char* Typed;
    // The first result's page, and the word the bar finds in it, as the page spells it.
    const char* Page;
    const char* Find;
};

// The count the find bar shows once a result's page opens agrees with the matches it highlights:
// it is the count a search of that word typed afresh on the page gives. On the results page
// itself the bar finds and counts nothing (its heading holds the words, its excerpts mark them).
TEST_F(SearchTest, TheCountAfterOpeningAResultIsTheCountOfWhatIsHighlighted) {
    for (const char* page : {"DataFR/Aide/FR030.htm", "DataEN/Help/EN030.htm"}) {
        WriteFile(Host.Program / page,
                  "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>30</title></head>"
                  "<body><h1>30 \u2013 Notes</h1><p>Une prolongation, deux prolongations.</p>"
                  "<p>La Prolongation finale.</p></body></html>");
    }
    const OpenedResult rows[] = {
        {"French mesure", 1, "mesure", "DataFR/Aide/FR018.htm", "mesure"},
        {"French silence", 1, "silence", "DataFR/Aide/FR016.htm", "silence"},
        {"French, a page of one's own", 1, "prolongation", "DataFR/Aide/FR030.htm", "prolongation"},
        {"English measure", 2, "measure", "DataEN/Help/EN020.htm", "measure"},
        {"English rests", 2, "rests", "DataEN/Help/EN016.htm", "Rest"},
        {"English, a page of one's own", 2, "prolongation", "DataEN/Help/EN030.htm",
         "prolongation"},
    };
    for (const OpenedResult& row : rows) {
        SCOPED_TRACE(row.Name);
        const bool french = row.Language == 1;
        const std::string of = french ? " sur " : " of ";
        const auto counts = [&] {
            std::vector<std::string> shown;
            for (const std::string& text : Session->ShownTexts()) {
                if (std::regex_match(text, std::regex("[0-9]+" + of + "[0-9]+")) ||
                    text == "Not found" || text == "Aucun r\u00e9sultat") {
                    shown.push_back(text);
                }
            }
            return shown;
        };
        Session->Show(Host, 15, row.Language == 1);
        Session->Press("ctrl+f");
        Session->Type(row.Typed);
        Session->Press("ctrl+shift+f");
        const std::string results =
            std::string("sorvhelp-search://results/") + (french ? "fr" : "en") + "?q=" + row.Typed;
        ASSERT_EQ(Session->WaitForUrl(results, 10s), results);
        const std::vector<AccessibleControl> content =
            WaitForPage((french ? "Recherche : " : "Search: ") + std::string(row.Typed));
        ASSERT_GE(content.size(), 2u);
        EXPECT_EQ(counts(), std::vector<std::string>{});

        ClickAt(content[1].Extents);
        const std::string opened = FileUrl(Host.Program / row.Page);
        ASSERT_EQ(Session->WaitForUrl(opened), opened);
        const std::string count = WaitForShownText("1" + of);
        ASSERT_FALSE(count.empty()) << ::testing::PrintToString(counts());

        // The same word typed afresh on the same page.
        Session->Press("ctrl+f");
        Session->Type(row.Find);
        EXPECT_EQ(counts(), std::vector<std::string>{count});
        Session->Press("Escape");
    }
}

} // namespace
} // namespace e2e
