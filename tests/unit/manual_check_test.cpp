/*
 * Runs the manual checker on small manuals written to a temporary folder and compares its findings
 * line by line. CleanManual builds a manual without fault in memory; each row of BrokenManuals
 * makes one mistake in a copy and lists the exact lines expected, so a row also fails when a
 * mistake sets off an extra finding. The parameterised test does the writing, checking and
 * comparing. The tests after it cover a single language folder, paths that hold no manual, a
 * linked page, the sample manual, the parsing of host pages and the page table.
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

// Gives six pages for each language. The contents page links to the other five, which keeps them
// from being reported as unreachable, and the two languages hold the same page numbers, which
// keeps them from being reported as present in one language.
Files CleanManual() {
    Files files;
    for (const auto& [folder, lang, prefix, glossary] :
         {std::tuple{"DataFR/Aide/", "fr", "FR", "glossaire.htm"},
          std::tuple{"DataEN/Help/", "en", "EN", "glossary.htm"}}) {
        const std::string p = prefix;
        // This line is repeated on five pages of a language, so it carries the data-search mark
        // that the checker asks for on repeated text.
        const std::string back = "<p data-search=\"skip\"><a href=\"" + p + "001.htm\">1</a></p>";
        files[std::string(folder) + p + "001.htm"] =
            Page(lang, "1 – Contents",
                 "<h1>1 – Contents</h1>\n<p><a href=\"" + p + "002.htm\">2</a> <a href=\"" + p +
                     "003.htm\">3</a> <a href=\"" + p + "004.htm\">4</a> <a href=\"" + p +
                     "500.htm\">500</a> <a href=\"" + glossary + "\">0</a></p>");
        for (const char* number : {"002", "003", "004", "500"}) {
            // File names keep the padding but titles do not: "002" becomes 2, giving EN002.htm the
            // title "2 – Page". The checker wants a title to start with the page's number.
            const std::string n = std::to_string(std::stoi(number));
            files[std::string(folder) + p + number + ".htm"] =
                Page(lang, n + " – Page", back + "\n<h1>" + n + " – Page</h1>");
        }
        files[std::string(folder) + glossary] =
            Page(lang, "Glossary", back + "\n<h1>Glossary</h1>");
    }
    return files;
}

// Changes the first occurrence only. A text that is not found fails the test, so a row cannot pass
// by leaving the manual unbroken; the assertion returns from this function, not from its caller.
void Replace(Files& files, const std::string& name, std::string_view from, std::string_view to) {
    // at() throws for a name that is not in the manual, where [] would quietly add an empty file.
    std::string& text = files.at(name);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << name << " holds no " << from;
    text.replace(at, from.size(), to);
}

// One row of the table: a mistake to make in the clean manual and what the checker must say about
// it.
struct BrokenManual {
    const char* Name;
    // Edits the clean manual in place, before it is written to disk; it may also add or remove
    // files.
    std::function<void(Files&)> Break;
    // The findings, each a name under the program folder and the rest of its line.
    std::vector<std::pair<std::string, std::string>> Findings;
    // The pages, with their anchors, that the host program opens. The default lets rows that need
    // none leave it out.
    std::vector<HostPage> HostPages = {};
};

// These strings must stay above the table: its rows copy them while it is being initialised, and
// objects at namespace scope are initialised in the order of their definitions.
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
         files["DataEN/Help/help.css"] = "body {}";
         Replace(files, Page2, "</title>", "</title>\n<link rel=\"stylesheet\" href=\"Help.css\">");
     },
     {{Page2, ":6:30: error: `Help.css` is `help.css` on disk: it opens on Windows only"}}},
    {"FolderInAnotherCase",
     [](Files& files) {
         // Here the file's own name matches and just the folder differs in case, so the whole path
         // has to be compared.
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
         // No page links to this file, yet a single finding is expected: a page with a wrong name
         // is not reported as unreachable too.
         files["DataEN/Help/EN41.htm"] = Page("en", "41 – Page", "<h1>41 – Page</h1>");
     },
     {{"DataEN/Help/EN41.htm",
       ":1:1: error: `EN41.htm` looks like a page, but no page number opens it: page 41 is "
       "`EN041.htm`"}}},
    {"PageNameLowercase",
     [](Files& files) {
         // The digits are padded correctly here; the small letters of the prefix alone make the
         // name wrong.
         files["DataEN/Help/en015.htm"] = Page("en", "15 – Page", "<h1>15 – Page</h1>");
     },
     {{"DataEN/Help/en015.htm",
       ":1:1: error: `en015.htm` looks like a page, but no page number opens it: page 15 is "
       "`EN015.htm`"}}},
    {"LinkOutOfTheManual",
     [](Files& files) {
         // From DataEN/Help, two steps up reach the program folder and the third leaves it. The
         // finding is about the place, not about notes.htm being absent.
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
         // The link from the contents keeps the new page from being reported as unreachable, so
         // the missing French page is the one finding.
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
         // The page is added in both languages, so neither copy is reported as missing in the
         // other; what remains is that no link reaches them, said once for each.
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
    {"CharsetDeclaredAfterALongComment",
     [](Files& files) {
         Replace(files, Page2, "<meta charset=\"utf-8\">",
                 "<!--" + std::string(1100, '=') + "-->\n<meta charset=\"utf-8\">");
     },
     {{Page2, ":5:1: warning: the charset is declared after the first 1,024 bytes, where a browser "
              "looks for it: move this <meta> up, above what comes before it (a long comment, "
              "say)"}}},
    {"RealLookingPagesWithALongCommentBeforeTheirDeclaration",
     [](Files& files) {
         // As pages of a real manual are written: a licence, the older form of the declaration,
         // entities, today's elements, cells left blank on every page, a fake declaration in a
         // comment, an end tag in a script's string, what a word processor leaves.
         const std::string licence = "<!--\n" + std::string(12, ' ') +
                                     "Copyright notice. <meta charset=\"koi8-r\"> " +
                                     std::string(800, '*') + "\n-->\n";
         // Editing the texts is fine during this loop, but adding a file to the map is not: the
         // images come after it, as they hold none of the texts that Replace looks for.
         for (auto& [name, text] : files) {
             Replace(files, name, "<!DOCTYPE html>\n", licence + "<!DOCTYPE html>\n");
             // The licence is 864 characters long and the lines up to <head> add 40, so this
             // 67-character declaration ends at about byte 971, still within the first 1,024. The
             // koi8-r inside the comment must not be taken for the page's charset.
             Replace(files, name, "<meta charset=\"utf-8\">",
                     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
             Replace(
                 files, name, "\n</body>",
                 "\n<nav><table><tr><td>&nbsp;&nbsp;</td><td>&#160;</td></tr></table></nav>"
                 "\n<section><p>L&rsquo;&eacute;t&eacute; &check; <br/>AT&T<figure><img "
                 "src=\"figure.png\" alt=\"\"></figure></section>\n<script>var end = \"</div>\";"
                 "</script><p>Pasted<o:p></o:p></p>\n</body>");
         }
         // The pages just gained an image in each language, so both files must exist, or a missing
         // image would be reported.
         files["DataEN/Help/figure.png"] = "png";
         files["DataFR/Aide/figure.png"] = "png";
     },
     {}},
    {"ImageWithoutAlt",
     [](Files& files) {
         // The image exists, so the missing alt is the one thing left to report.
         files["DataEN/Help/figure.png"] = "png";
         Replace(files, Page2, "</h1>", "</h1><img src=\"figure.png\">");
     },
     {{Page2,
       ":9:18: warning: the image `figure.png` has no text alternative: give it alt=\"what it "
       "shows\" for readers who cannot see it, or alt=\"\" when it only decorates"}}},
    {"BoldLeftOpenInItsParagraph",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><p><b>Note</p>"); },
     {{Page2, ":9:21: warning: `<b>` is still open at `</p>` (line 9, column 28): close it with "
              "`</b>` before, or the viewer carries it on past there"}}},
    {"EmphasisNeverClosed",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><em>Note"); },
     {{Page2, ":9:18: warning: `<em>` is never closed: the viewer carries it on to the end of the "
              "page; close it with `</em>` where it should end"}}},
    {"BoldLeftOpenBeforeAParagraph",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><b>Note<p>text</p>"); },
     {{Page2, ":9:18: warning: `<b>` is never closed: the viewer carries it on to the end of the "
              "page; close it with `</b>` where it should end"}}},
    {"ClosedInTheWrongOrder",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><p><b><i>x</b></i></p>"); },
     {{Page2, ":9:24: warning: `<i>` is still open at `</b>` (line 9, column 28): close it with "
              "`</i>` before, or the viewer carries it on past there"}}},
    {"EndTagPassedOver",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><b>x<div>y</b></div>"); },
     {{Page2, ":9:28: warning: `</b>` comes while `<div>`, opened inside it (line 9, column 22), "
              "is still open: close that one first"}}},
    {"LinkInALink",
     [](Files& files) {
         // The first <a> starts at column 21, after the <p>. Its start tag takes 20 columns and
         // the text "3 " takes 2, which puts the second <a>, where the first is still open, at
         // column 43.
         Replace(files, Page2, "</h1>",
                 "</h1><p><a href=\"EN003.htm\">3 <a href=\"EN004.htm\">4</a></p>");
     },
     {{Page2, ":9:21: warning: `<a>` is still open where `<a>` starts (line 9, column 43): close "
              "it with `</a>` before, or the viewer carries it on past there"}}},
    {"StrayEndTag",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1></span>"); },
     {{Page2, ":9:18: warning: `</span>` closes no open element: remove it, or add the start tag "
              "it closes"}}},
    {"ParagraphEndedByAList",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><p>Steps:<ul><li>one</ul></p>"); },
     {{Page2, ":9:43: warning: `</p>` closes no open element: `<ul>` (line 9, column 27) ended the "
              "`<p>` before, as it cannot hold one; remove `</p>`"}}},
    {"UnknownEntity",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><p>a&nbps;b</p>"); },
     {{Page2, ":9:22: warning: `&nbps;` is not an entity of HTML: the viewer shows it as written; "
              "write the character itself, or `&amp;` for an ampersand"}}},
    {"UnknownElement",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><centre>x</centre>"); },
     {{Page2,
       ":9:18: warning: `<centre>` is not an element of HTML: the viewer shows what it holds "
       "as plain text; check its name"}}},
    {"AttributeGivenTwice",
     [](Files& files) { Replace(files, Page2, "<h1>", "<h1 class=\"a\" class=\"b\">"); },
     {{Page2, ":9:15: warning: the attribute `class` is given twice in this tag: the viewer keeps "
              "the first"}}},
    {"CommentNeverEnds",
     [](Files& files) { Replace(files, Page2, "</h1>", "</h1><!-- to do"); },
     {{Page2, ":9:18: warning: this comment never ends (no `-->`): the viewer shows nothing of the "
              "page after it"}}},
    {"BrokenLinkDeepInNestedElements",
     [](Files& files) {
         // The checker has to get through 200,000 elements open inside one another and still find
         // the link at the bottom; a function calling itself once for each level could run out of
         // stack.
         constexpr int depth = 200000;
         std::string open;
         std::string close;
         for (int i = 0; i < depth; ++i) {
             open += "<span>";
             close += "</span>";
         }
         Replace(files, Page2, "</h1>",
                 "</h1>\n" + open + "\n<a href=\"EN77.htm\">77</a>\n" + close);
     },
     {{Page2, ":11:10: error: link `EN77.htm` does not exist: page 77 is `EN077.htm`"}}},
    {"SideContentsRepeatedOnEveryPage",
     [](Files& files) {
         std::string contents = "<ul class=\"side\">";
         for (int i = 1; i <= 12; ++i) {
             contents += "<li><a href=\"EN001.htm\">Chapter " + std::to_string(i) + "</a></li>";
         }
         contents += "</ul>";
         for (auto& [name, text] : files) {
             // The French pages stay as they are, yet the finding says 6 of 6: repeats are counted
             // within a language, not over the twelve pages of the manual.
             if (name.starts_with("DataEN/")) {
                 Replace(files, name, "</body>", contents + "\n</body>");
             }
         }
     },
     {{Contents, ":10:18: warning: this block of 12 texts, from `Chapter 1` to `Chapter 12`, is on "
                 "6 of 6 pages: mark the element that holds it data-search=\"skip\", or search "
                 "finds its words on every page"}}},
    {"RepeatedFooterNotSkipped",
     [](Files& files) {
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

// GoogleTest finds this function through the type's namespace. Without it, a failing test would
// print the row as raw bytes, since the struct has no output operator.
void PrintTo(const BrokenManual& row, std::ostream* out) {
    *out << row.Name;
}

class ManualCheckTest : public ::testing::TestWithParam<BrokenManual> {};

// Each row starts from a fresh clean manual and a fresh folder, so rows do not affect one another.
TEST_P(ManualCheckTest, PrintsExactlyTheFindingOfTheMistake) {
    Files files = CleanManual();
    GetParam().Break(files);
    TempFolder program;
    for (const auto& [name, text] : files) {
        // The names hold folders, such as DataEN/Help/images/score.png, which must exist before
        // the file is written.
        std::filesystem::create_directories(
            std::filesystem::path(program.File(name)).parent_path());
        program.Write(name, text);
    }
    const ManualCheck check = CheckManual(program.Path, GetParam().HostPages);
    // Without this, the Clean row could pass on a folder that was turned down and never checked,
    // as it expects an empty list.
    ASSERT_EQ(check.NotAManual, "");
    std::vector<std::string> lines;
    for (const Finding& finding : check.Findings) {
        lines.push_back(FindingLine(finding));
    }
    std::vector<std::string> expected;
    for (const auto& [name, rest] : GetParam().Findings) {
        // Rows give names relative to the program folder, while a finding starts with the full
        // path, which differs from run to run.
        expected.push_back(JoinPath(program.Path, name) + rest);
    }
    // Number, order and wording must all match; where a row expects both languages, the English
    // line comes first.
    EXPECT_EQ(lines, expected);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Rows, ManualCheckTest, ::testing::ValuesIn(BrokenManuals),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ManualCheck, OneLanguageFolderIsCheckedAlone) {
    TempFolder pages;
    for (const auto& [name, text] : CleanManual()) {
        if (name.starts_with("DataEN/Help/")) {
            // DataEN/Help/ is 12 characters long, so the pages land directly in the temporary
            // folder, without the language folders above them.
            pages.Write(name.substr(12), text);
        }
    }
    pages.Write("EN010.htm", Page("en", "10 – Page", "<h1>10 – Page</h1>"));
    const ManualCheck check = CheckManual(pages.Path);
    // Page 10 is reported as unreachable but not as missing in French: with one language there is
    // nothing to compare it with. The size is asserted because the next line reads the first
    // element.
    ASSERT_EQ(check.Findings.size(), 1u);
    EXPECT_EQ(FindingLine(check.Findings[0]),
              JoinPath(pages.Path, "EN010.htm") +
                  ":1:1: warning: no link reaches this page from the contents, the index or the "
                  "glossary");
    // Seven pages: the six of the clean English manual and the added EN010.htm.
    EXPECT_EQ(SummaryLine(check), "checked 7 pages: no error, 1 warning");
}

TEST(ManualCheck, AFileAMissingFolderAndAFolderOfNoManualAreEachSaidSo) {
    TempFolder folder;
    folder.Write("EN001.htm", Page("en", "1 – Contents", "<h1>1 – Contents</h1>"));
    // A single page is turned down even though it is a proper page with a proper name: the checker
    // works on folders.
    EXPECT_EQ(CheckManual(folder.File("EN001.htm")).NotAManual,
              folder.File("EN001.htm") +
                  " is a file, not a folder: give the program folder, or a folder of pages");
    EXPECT_EQ(CheckManual(folder.File("absent")).NotAManual,
              folder.File("absent") + " does not exist");
    TempFolder empty;
    EXPECT_EQ(CheckManual(empty.Path).NotAManual,
              empty.Path + " holds neither DataFR/Aide nor DataEN/Help, and is not a folder of "
                           "pages of either language");
}

#ifndef _WIN32
// The page EN002.htm is replaced by a symbolic link to a file outside the program folder. The
// checker must report the link itself and must neither follow it nor complain about what it points
// to.
TEST(ManualCheck, APageLinkedToAFileOutsideTheManualIsRefusedAsTheViewerRefusesIt) {
    TempFolder program;
    Files files = CleanManual();
    // A link to an anchor of the refused page says nothing more: the refusal is the one finding.
    Replace(files, Contents, "\"EN002.htm\"", "\"EN002.htm#L001\"");
    for (const auto& [name, text] : files) {
        std::filesystem::create_directories(
            std::filesystem::path(program.File(name)).parent_path());
        program.Write(name, text);
    }
    // A page outside the program folder, which links to a missing file: the check must not read
    // it as the manual's page.
    TempFolder elsewhere;
    // The broken link to absent.htm is the telltale: if the file were read as a page of the
    // manual, a second finding would appear.
    elsewhere.Write("notes.htm", Page("en", "Notes", "<a href=\"absent.htm\">x</a>"));
    // The page written by the loop has to go first, as a symbolic link cannot be created under a
    // name already in use.
    std::filesystem::remove(program.File(Page2));
    std::filesystem::create_symlink(elsewhere.File("notes.htm"), program.File(Page2));
    const ManualCheck check = CheckManual(program.Path);
    std::vector<std::string> lines;
    for (const Finding& finding : check.Findings) {
        lines.push_back(FindingLine(finding));
    }
    // The finding names the link's final target, so the expected path is resolved too; the
    // temporary folder may itself lie behind a link.
    const std::string outside = std::filesystem::canonical(elsewhere.File("notes.htm")).string();
    EXPECT_EQ(lines, std::vector<std::string>{
                         program.File(Page2) + ":1:1: error: the page is a link to " + outside +
                         ", outside the manual: the viewer opens only regular files of at most 32 "
                         "MB inside the manual's language folders, or linked from there to a file "
                         "of the program folder"});
}
#endif

TEST(ManualCheck, TheSampleManualHasNoFinding) {
    const ManualCheck check = CheckManual(SAMPLE_MANUAL_DIR);
    std::vector<std::string> lines;
    for (const Finding& finding : check.Findings) {
        lines.push_back(FindingLine(finding));
    }
    EXPECT_EQ(lines, std::vector<std::string>{});
    // An empty list proves nothing if no page was read, so the number of pages is checked as well.
    EXPECT_GT(check.PagesRead, 30);
}

TEST(ManualCheck, HostPagesParse) {
    // Entries are separated by commas, with an optional anchor after a hash: 16#3 is page 16 at
    // anchor 3. Zero and negative page numbers are accepted.
    const auto pages = ParseHostPages("15,16#3,0,-2");
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 4u);
    EXPECT_EQ((*pages)[1].Page, 16);
    EXPECT_EQ((*pages)[1].Anchor, 3);
    EXPECT_EQ((*pages)[3].Page, -2);
    // One bad entry rejects the whole list. Tried here are an empty text, an entry or anchor left
    // empty, letters, anchor 0, the number 40000 and a blank before a comma.
    for (const char* wrong : {"", "15,", "a", "16#", "16#0", "16#L003", "40000", "1 ,2"}) {
        EXPECT_FALSE(ParseHostPages(wrong)) << wrong;
    }
}

// The table has one line for each page and language, its columns separated by tabs. Anchors are
// joined by commas, a dash stands for none, and the glossary is listed as page 0.
TEST(ManualCheck, PageTableListsNumbersAnchorsAndTitles) {
    std::string notAManual;
    const std::optional<std::string> table = PageTable(SAMPLE_MANUAL_DIR, notAManual);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->substr(0, table->find('\n')), "page\tlanguage\tanchors\ttitle");
    // The leading line break ties the match to the start of a line, so page 15 cannot be mistaken
    // for the end of a longer number such as 115.
    EXPECT_NE(table->find("\n15\tfr\t1,2,3\t15 – Saisir des notes"), std::string::npos);
    EXPECT_NE(table->find("\n15\ten\t1,2,3\t15 – Entering notes"), std::string::npos);
    EXPECT_NE(table->find("\n0\ten\t-\tGlossary"), std::string::npos);
}

} // namespace
