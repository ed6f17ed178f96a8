/*
 * Checks the manual checker by damaging a clean manual in one way at a time. CleanManual builds
 * the pages in memory, a table row breaks them, and the test writes the result to a temporary
 * folder, runs CheckManual and compares all printed lines with the row's. Since the whole list is
 * compared, an additional finding fails a row just as a lacking one does. The remaining tests
 * cover a single language folder, folders without a manual, the sample manual, the parsing of host
 * pages and the page table.
 */
#include "checker/manual_check.h"
#include "common/file_names.h"
#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace {

// A small manual with no fault: in each language the pages the viewer needs, the contents
// linking to every other page, and every page linking back to the contents.
using Files = std::map<std::string, std::string>;

std::string Page(std::string_view lang, std::string_view title, std::string_view body) {
    return "<!DOCTYPE html>\n<html lang=\"" + std::string(lang) +
           "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + std::string(title) +
           "</title>\n</head>\n<body>\n" + std::string(body) + "\n</body>\n</html>\n";
}

Files CleanManual() {
    Files files;
    for (const auto& [folder, lang, prefix, glossary] :
         {std::tuple{"DataFR/Aide/", "fr", "FR", "glossaire.htm"},
          std::tuple{"DataEN/Help/", "en", "EN", "glossary.htm"}}) {
        const std::string p = prefix;
        // The link is the same on several pages; the skip mark keeps it from being reported as
        // repeated text that search would find everywhere.
        const std::string back = "<p data-search=\"skip\"><a href=\"" + p + "001.htm\">1</a></p>";
        // The contents link to the other five pages of their language, so none of them counts as
        // unreachable.
        files[std::string(folder) + p + "001.htm"] =
            Page(lang, "1 – Contents",
                 "<h1>1 – Contents</h1>\n<p><a href=\"" + p + "002.htm\">2</a> <a href=\"" + p +
                     "003.htm\">3</a> <a href=\"" + p + "004.htm\">4</a> <a href=\"" + p +
                     "500.htm\">500</a> <a href=\"" + glossary + "\">0</a></p>");
        for (const char* number : {"002", "003", "004", "500"}) {
            // Drops the padding, "002" to "2", because a title has to start with the bare page
            // number.
            const std::string n = std::to_string(std::stoi(number));
            files[std::string(folder) + p + number + ".htm"] =
                Page(lang, n + " – Page", back + "\n<h1>" + n + " – Page</h1>");
        }
        files[std::string(folder) + glossary] =
            Page(lang, "Glossary", back + "\n<h1>Glossary</h1>");
    }
    return files;
}

// Changes the first occurrence only. If the text is not found, the assertion fails the test but
// returns from this function alone, so the row then runs on without its damage. An assertion of
// this kind needs a function that returns void.
void Replace(Files& files, const std::string& name, std::string_view from, std::string_view to) {
    std::string& text = files.at(name);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << name << " holds no " << from;
    text.replace(at, from.size(), to);
}

struct BrokenManual {
    const char* Name;
    std::function<void(Files&)> Break;
    // The findings, each a name under the program folder and the rest of its line.
    std::vector<std::pair<std::string, std::string>> Findings;
    // Pairs of page and anchor that the host is said to open. Anchor 0 asks for the page alone, as
    // in {77, 0}; {2, 3} also needs an id or name L003 on page 2 in each language. The default
    // lets the other rows leave this field out.
    std::vector<HostPage> HostPages = {};
};

// These strings are copied into the table's findings when the program starts, and globals in one
// file are initialised from top to bottom, so they have to stay above it.
const std::string Contents = "DataEN/Help/EN001.htm";
const std::string Page2 = "DataEN/Help/EN002.htm";
const std::string Title2 = "<title>2 – Page</title>";

const BrokenManual BrokenManuals[] = {
    {"Clean", [](Files&) {}, {}},
    {"NoProbe",
     [](Files& files) { files.erase("DataEN/Help/EN500.htm"); },
     {{"DataEN/Help/EN500.htm", ":1:1: error: page 500 is missing: it is the probe: without it "
                                "every English page comes from the web site"}}},
    {"NoContentsPage",
     [](Files& files) { files.erase("DataFR/Aide/FR002.htm"); },
     {{"DataFR/Aide/FR002.htm", ":1:1: error: page 2 is missing: the Contents button shows it"}}},
    {"NoIndex",
     [](Files& files) { files.erase("DataEN/Help/EN004.htm"); },
     {{"DataEN/Help/EN004.htm", ":1:1: error: page 4 is missing: the Index button shows it"}}},
    {"NoGlossary",
     [](Files& files) { files.erase("DataFR/Aide/glossaire.htm"); },
     {{"DataFR/Aide/glossaire.htm",
       ":1:1: error: the glossary is missing: the Glossary button shows it"}}},
    {"StylesheetInAnotherCase",
     [](Files& files) {
         // The name on disk and the one in the link differ only in case, which is reported apart
         // from a file that does not exist.
         files["DataEN/Help/help.css"] = "body {}";
         Replace(files, Page2, "</title>", "</title>\n<link rel=\"stylesheet\" href=\"Help.css\">");
     },
     {{Page2, ":6:30: error: `Help.css` is `help.css` on disk: it opens on Windows only"}}},
    {"FolderInAnotherCase",
     [](Files& files) {
         files["DataEN/Help/images/score.png"] = "png";
         Replace(files, Page2, "</h1>", "</h1><img src=\"Images/score.png\" alt=\"A score\">");
     },
     {{Page2, ":9:28: error: `Images/score.png` is `images/score.png` on disk: it opens on "
              "Windows only"}}},
    {"MissingImage",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><img src=\"score.png\" alt=\"\">"); },
     {{Page2, ":9:28: error: image `score.png` does not exist"}}},
    {"MissingScript",
     [](Files& files) {
         Replace(files, Page2, "</head>", "<script src=\"menu.js\"></script>\n</head>");
     },
     {{Page2, ":6:14: error: script `menu.js` does not exist"}}},
    {"LinkMissingThePadding",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><a href=\"EN41.htm\">41</a>"); },
     {{Page2, ":9:27: error: link `EN41.htm` does not exist: page 41 is `EN041.htm`"}}},
    {"UndefinedAnchor",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><a href=\"EN004.htm#L009\">4</a>"); },
     {{Page2, ":9:27: error: `EN004.htm#L009`: EN004.htm has no id or name `L009`"}}},
    {"UndefinedAnchorOnItsOwnPage",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><a href=\"#L009\">here</a>"); },
     {{Page2, ":9:27: error: `#L009`: this page has no id or name `L009`"}}},
    {"PageNameUnpadded",
     [](Files& files) {
         // Nothing links to this page and it has no French counterpart, yet only its name is
         // expected to be reported: a misnamed page is left out of those other checks.
         files["DataEN/Help/EN41.htm"] = Page("en", "41 – Page", "<h1>41 – Page</h1>");
     },
     {{"DataEN/Help/EN41.htm",
       ":1:1: error: `EN41.htm` looks like a page, but no page number opens it: page 41 is "
       "`EN041.htm`"}}},
    {"PageNameLowercase",
     [](Files& files) {
         files["DataEN/Help/en015.htm"] = Page("en", "15 – Page", "<h1>15 – Page</h1>");
     },
     {{"DataEN/Help/en015.htm",
       ":1:1: error: `en015.htm` looks like a page, but no page number opens it: page 15 is "
       "`EN015.htm`"}}},
    {"LinkOutOfTheManual",
     [](Files& files) {
         // From DataEN/Help, one step up is DataEN, two are the program folder and three lead out
         // of it.
         Replace(files, Page2, "</h1>", "</h1><a href=\"../../../notes.htm\">notes</a>");
     },
     {{Page2, ":9:27: error: `../../../notes.htm` is a local file outside the manual's folders: "
              "the viewer does not open it"}}},
    {"LinkToAFullPath",
     [](Files& files) {
         Replace(files, Page2, "</h1>", "</h1><a href=\"file:///etc/passwd\">x</a>");
     },
     {{Page2, ":9:27: error: `file:///etc/passwd` is a local file outside the manual's folders: "
              "the viewer does not open it"}}},
    {"NotUtf8",
     [](Files& files) { Replace(files, Page2, "2 – Page</h1>", "2 – Pag\xE9</h1>"); },
     {{Page2, ":9:12: error: the page is declared UTF-8, but its text is not UTF-8 from here on"}}},
    {"PageInOneLanguage",
     [](Files& files) {
         files["DataEN/Help/EN010.htm"] = Page("en", "10 – Page", "<h1>10 – Page</h1>");
         // Linked from the contents so that the page is reachable and the absent French page stays
         // the only finding.
         Replace(files, Contents, "</p>", " <a href=\"EN010.htm\">10</a></p>");
     },
     {{"DataEN/Help/EN010.htm", ":1:1: warning: page 10 is not in French (`FR010.htm`): a host "
                                "command opens it in either language"}}},
    {"AnchorInOneLanguage",
     [](Files& files) { Replace(files, Page2, "<h1>", "<h1 id=\"L001\">"); },
     {{Page2, ":9:9: warning: anchor `L001` is not on the French page `FR002.htm`: a host "
              "command opens it in either language"}}},
    {"Orphan",
     [](Files& files) {
         // Added in both languages, so that the only thing wrong with each page is that no link
         // leads to it.
         files["DataEN/Help/EN010.htm"] = Page("en", "10 – Page", "<h1>10 – Page</h1>");
         files["DataFR/Aide/FR010.htm"] = Page("fr", "10 – Page", "<h1>10 – Page</h1>");
     },
     {{"DataEN/Help/EN010.htm",
       ":1:1: warning: no link reaches this page from the contents, the index or the glossary"},
      {"DataFR/Aide/FR010.htm",
       ":1:1: warning: no link reaches this page from the contents, the index or the glossary"}}},
    {"NoTitle",
     [](Files& files) { Replace(files, Page2, Title2, ""); },
     {{Page2, ":1:1: warning: the page has no <title>"}}},
    {"TitleWithoutItsNumber",
     [](Files& files) { Replace(files, Page2, Title2, "<title>Page two</title>"); },
     {{Page2, ":5:1: warning: the title `Page two` does not start with the page's number, 2"}}},
    {"TitleWithAnotherNumber",
     [](Files& files) { Replace(files, Page2, Title2, "<title>20 – Page</title>"); },
     {{Page2, ":5:1: warning: the title `20 – Page` does not start with the page's number, 2"}}},
    {"NoCharset",
     [](Files& files) { Replace(files, Page2, "<meta charset=\"utf-8\">", ""); },
     {{Page2, ":1:1: warning: no charset is declared: add <meta charset=\"utf-8\">, or the viewer "
              "and search guess it"}}},
    {"RepeatedFooterNotSkipped",
     [](Files& files) {
         // Replace changes texts but adds no entries, so the loop over the map stays valid. All
         // six English pages get the footer, and it is reported once, at the contents page,
         // instead of six times.
         for (auto& [name, text] : files) {
             if (name.starts_with("DataEN/") && name.ends_with(".htm")) {
                 Replace(files, name, "</body>", "<p>© MORVELA</p>\n</body>");
             }
         }
     },
     {{Contents, ":10:1: warning: `© MORVELA` is on 6 of 6 pages: mark it data-search=\"skip\", or "
                 "search finds it on every page"}}},
    {"HostPageMissing",
     [](Files&) {},
     {{"DataEN/Help/EN077.htm", ":1:1: error: page 77, which the host opens, is missing"},
      {"DataFR/Aide/FR077.htm", ":1:1: error: page 77, which the host opens, is missing"}},
     {{77, 0}}},
    {"HostAnchorMissing",
     [](Files& files) { Replace(files, "DataFR/Aide/FR002.htm", "<h1>", "<h1 id=\"L003\">"); },
     {{"DataEN/Help/EN002.htm", ":1:1: error: the host opens page 2 at anchor 3, but the page has "
                                "no id or name `L003`"},
      {"DataFR/Aide/FR002.htm", ":9:9: warning: anchor `L003` is not on the English page "
                                "`EN002.htm`: a host command opens it in either language"}},
     {{2, 3}, {1, 0}}},
};

// GoogleTest finds this through the namespace of BrokenManual and prints the row's name in
// messages; without it the parameter would be shown as raw bytes.
void PrintTo(const BrokenManual& row, std::ostream* out) {
    *out << row.Name;
}

class ManualCheckTest : public ::testing::TestWithParam<BrokenManual> {};

TEST_P(ManualCheckTest, PrintsExactlyTheFindingOfTheMistake) {
    Files files = CleanManual();
    GetParam().Break(files);
    TempFolder program;
    for (const auto& [name, text] : files) {
        // Done for each file, since the manual's pages lie two or more folders deep; folders that
        // already exist are no error.
        std::filesystem::create_directories(
            std::filesystem::path(program.File(name)).parent_path());
        program.Write(name, text);
    }
    const ManualCheck check = CheckManual(program.Path, GetParam().HostPages);
    // A folder refused as a whole would yield no findings and so could pass for the clean row.
    ASSERT_EQ(check.NotAManual, "");
    std::vector<std::string> lines;
    for (const Finding& finding : check.Findings) {
        lines.push_back(FindingLine(finding));
    }
    std::vector<std::string> expected;
    for (const auto& [name, rest] : GetParam().Findings) {
        // Findings carry the full path of the file, which differs from run to run, so the row's
        // name is joined to the folder here.
        expected.push_back(JoinPath(program.Path, name) + rest);
    }
    EXPECT_EQ(lines, expected);
}

// The row's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores and no duplicates; this is why the names in the table are written as one word.
INSTANTIATE_TEST_SUITE_P(Rows, ManualCheckTest, ::testing::ValuesIn(BrokenManuals),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ManualCheck, OneLanguageFolderIsCheckedAlone) {
    TempFolder pages;
    for (const auto& [name, text] : CleanManual()) {
        if (name.starts_with("DataEN/Help/")) {
            // The prefix "DataEN/Help/" is 12 characters long; cutting it off puts the pages
            // directly into the folder.
            pages.Write(name.substr(12), text);
        }
    }
    // An eleventh-hour addition to the six clean pages: it is unreachable and has no French
    // version, but with one language folder only the first is reported. This gives 7 pages and 1
    // warning.
    pages.Write("EN010.htm", Page("en", "10 – Page", "<h1>10 – Page</h1>"));
    const ManualCheck check = CheckManual(pages.Path);
    ASSERT_EQ(check.Findings.size(), 1u);
    EXPECT_EQ(FindingLine(check.Findings[0]),
              JoinPath(pages.Path, "EN010.htm") +
                  ":1:1: warning: no link reaches this page from the contents, the index or the "
                  "glossary");
    EXPECT_EQ(SummaryLine(check), "checked 7 pages: no error, 1 warning");
}

TEST(ManualCheck, AFolderOfNoManualIsSaidSo) {
    TempFolder empty;
    // An empty folder and one that does not exist both have to give a reason, so that a wrong path
    // is not taken for a manual without faults.
    EXPECT_NE(CheckManual(empty.Path).NotAManual, "");
    EXPECT_NE(CheckManual(empty.File("absent")).NotAManual, "");
}

TEST(ManualCheck, TheSampleManualHasNoFinding) {
    const ManualCheck check = CheckManual(SAMPLE_MANUAL_DIR);
    std::vector<std::string> lines;
    for (const Finding& finding : check.Findings) {
        lines.push_back(FindingLine(finding));
    }
    EXPECT_EQ(lines, std::vector<std::string>{});
    // Makes sure that the empty list of findings comes from pages that were really read.
    EXPECT_GT(check.PagesRead, 30);
}

TEST(ManualCheck, HostPagesParse) {
    // Four entries: a page alone, page 16 with anchor 3, the page number 0 and a negative one.
    // Page numbers may be zero or below, but an anchor that is written out may not be 0, as "16#0"
    // in the list below shows.
    const auto pages = ParseHostPages("15,16#3,0,-2");
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 4u);
    EXPECT_EQ((*pages)[1].Page, 16);
    EXPECT_EQ((*pages)[1].Anchor, 3);
    EXPECT_EQ((*pages)[3].Page, -2);
    // One bad entry rejects the whole text: "15," fails although 15 alone is fine. An anchor is
    // given by its number, so "L003" is refused, and so are blanks and the too large 40000.
    for (const char* wrong : {"", "15,", "a", "16#", "16#0", "16#L003", "40000", "1 ,2"}) {
        EXPECT_FALSE(ParseHostPages(wrong)) << wrong;
    }
}

TEST(ManualCheck, PageTableListsNumbersAnchorsAndTitles) {
    std::string notAManual;
    const std::optional<std::string> table = PageTable(SAMPLE_MANUAL_DIR, notAManual);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->substr(0, table->find('\n')), "page\tlanguage\tanchors\ttitle");
    // The leading line break ties the match to the start of a row, so page 115 could not pass for
    // page 15.
    EXPECT_NE(table->find("\n15\tfr\t1,2,3\t15 – Saisir des notes"), std::string::npos);
    EXPECT_NE(table->find("\n15\ten\t1,2,3\t15 – Entering notes"), std::string::npos);
    // The glossary has no page number and is listed as 0; a dash stands where a page has no
    // anchors.
    EXPECT_NE(table->find("\n0\ten\t-\tGlossary"), std::string::npos);
}

} // namespace
