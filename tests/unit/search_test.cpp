/*
 * Follows a search of the manual from the typed words to the finished results page, checking word
 * splitting, text extraction from HTML, indexing, ranking, addresses and the worker that answers
 * requests. Two fixtures supply a manual in a temporary folder: one copies the sample manual, the
 * other writes small pages that set one ranking rule against another. The Find of each fixture
 * builds an index at its first call and keeps it, so it does not see pages changed later. Tests
 * about changes in the folder use a ManualSearch instead, which has to notice them itself.
 * Expected text is UTF-8 throughout, whatever the charset of the page.
 */
#include "common/file_names.h"
#include "display/page_address.h"
#include "search/manual_search.h"
#include "search/page_text.h"
#include "search/results_page.h"
#include "search/search_index.h"
#include "support/printers.h"
#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// A page written in Windows-1252 that declares no charset: "Répétitions du chœur", "L'élève".
constexpr std::string_view Windows1252Page =
    "<html><head><title>R\xE9p\xE9titions</title></head><body>"
    "<p class=\"nav\" data-search=\"skip\">Sommaire</p>"
    "<h1>R\xE9p\xE9titions du ch\x9C"
    "ur</h1><p>L\x92\xE9l\xE8ve chante \xE0 l\x92unisson\x85</p></body></html>";

// The sample manual copied into a program folder, with the Windows-1252 page added in French.
class SampleManual : public ::testing::Test {
  protected:
    // Each test gets its own copy, so tests are free to edit, add and remove pages.
    void SetUp() override {
        std::filesystem::copy(SAMPLE_MANUAL_DIR, Program.Path,
                              std::filesystem::copy_options::recursive);
        Program.Write("DataFR/Aide/FR900.htm", Windows1252Page);
    }
    // Keeps the order of the results, so comparing two lists compares their ranking too.
    std::vector<std::string> Files(const SearchResults& results) const {
        std::vector<std::string> files;
        for (const SearchHit& hit : results.Hits) {
            files.push_back(hit.File);
        }
        return files;
    }
    // Builds the index of one language at the first call and reuses it afterwards. A profile whose
    // prefix is not "FR" is served by the English index. At most 50 hits come back.
    SearchResults Find(const LanguageProfile& profile, std::string_view typed) {
        auto& index = profile.PageFilePrefix == "FR" ? French : English;
        if (index == nullptr) {
            index = std::make_unique<SearchIndex>();
            const std::string folder = JoinPath(Program.Path, profile.InstalledFolder);
            for (const std::string& name : ManualSearch::PageNames(folder)) {
                // The folder and the name are joined without a separator, so InstalledFolder has
                // to end in a slash.
                index->Add(name, ExtractPageText(
                                     Program.Read(std::string(profile.InstalledFolder) + name)));
            }
            // Comes once, after the last Add and before the first Find.
            index->Complete();
        }
        return index->Find(typed, 50);
    }

    TempFolder Program;
    // Null until the first Find in that language, which is how Find knows that it has to build.
    std::unique_ptr<SearchIndex> French;
    std::unique_ptr<SearchIndex> English;
};

struct QueryRow {
    const char* Name;
    const LanguageProfile* Profile;
    const char* Typed;
    // Compared with the total and also with the number of hits returned, so a row's count has to
    // stay within the 50 that Find asks for.
    int Count;
    // The best result; empty when there is none.
    const char* First;
};

// GoogleTest finds this by argument-dependent lookup. Without it, a failing row would be shown as
// its raw bytes.
void PrintTo(const QueryRow& row, std::ostream* out) {
    *out << row.Name;
}

// Counts are those of the sample manual, its navigation and footers left out.
const QueryRow QueryRows[] = {
    {"plain word", &FrenchProfile, "mesure", 15, "FR018.htm"},
    {"final s dropped", &FrenchProfile, "mesures", 15, "FR018.htm"},
    {"accents folded", &FrenchProfile, "metronome", 3, ""},
    {"accents typed", &FrenchProfile, "M\xC3\xA9TRONOME", 3, ""},
    {"oe for the ligature", &FrenchProfile, "choeur", 3, ""},
    {"ligature typed", &FrenchProfile, "CH\xC5\x92UR", 3, ""},
    {"prefix of three letters", &FrenchProfile, "arm", 8, ""},
    {"every word", &FrenchProfile, "barre tempo", 3, ""},
    {"Windows-1252 page", &FrenchProfile, "eleve unisson", 1, "FR900.htm"},
    {"title weighs more", &EnglishProfile, "rests", 9, "EN016.htm"},
    {"two letters match whole", &EnglishProfile, "of", 16, ""},
    {"plural of a short word", &EnglishProfile, "quavers", 1, "EN015.htm"},
    {"quotes and star", &EnglishProfile, "\"quarter*", 2, ""},
    {"leading minus", &EnglishProfile, "-quarter", 2, ""},
    {"unclosed parenthesis", &EnglishProfile, "(quarter", 2, ""},
    // As a word, "NEAR" finds nothing and is taken for "hear", the closest word of the pages.
    {"NEAR as a word", &EnglishProfile, "NEAR(quarter note)", 1, "EN015.htm"},
    {"OR as a word", &EnglishProfile, "quarter OR zzzz", 0, ""},
    {"nothing found", &EnglishProfile, "zzzz", 0, ""},
    {"only punctuation", &EnglishProfile, "\"*-()", 0, ""},
    {"navigation left out", &EnglishProfile, "beginners advanced", 3, ""},
    {"footer left out", &EnglishProfile, "MORVELA", 1, "EN500.htm"},
};

// SampleManual is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second test base.
class QueryTable : public SampleManual, public ::testing::WithParamInterface<QueryRow> {};

TEST_P(QueryTable, CountsAndRanksAsTheReaderExpects) {
    const QueryRow& row = GetParam();
    const SearchResults results = Find(*row.Profile, row.Typed);
    EXPECT_EQ(results.Count, row.Count);
    EXPECT_EQ(results.Hits.size(), static_cast<std::size_t>(row.Count));
    // An empty First leaves the order unchecked even when pages are found: "accents folded"
    // expects 3 pages and says nothing of which comes first.
    if (*row.First != '\0') {
        // Stops the test here, since calling front on an empty vector is undefined.
        ASSERT_FALSE(results.Hits.empty());
        EXPECT_EQ(results.Hits.front().File, row.First);
    }
}

INSTANTIATE_TEST_SUITE_P(Sample, QueryTable, ::testing::ValuesIn(QueryRows), [](const auto& info) {
    std::string name = info.param.Name;
    // GoogleTest accepts only letters, digits and underscores in these names, so "Windows-1252
    // page" becomes "Windows_1252_page". Two rows must not end up with the same name.
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

// Whole lists are compared, so a spelling that finds the same pages but ranks them differently
// fails as well.
TEST_F(SampleManual, FoldedAndPluralFormsFindTheSamePagesInTheSameOrder) {
    EXPECT_EQ(Files(Find(FrenchProfile, "choeur")), Files(Find(FrenchProfile, "ch\xC5\x93ur")));
    EXPECT_EQ(Files(Find(FrenchProfile, "metronome")),
              Files(Find(FrenchProfile, "m\xC3\xA9tronome")));
    EXPECT_EQ(Files(Find(FrenchProfile, "mesures")), Files(Find(FrenchProfile, "mesure")));
}

TEST_F(SampleManual, ExcerptsMarkThePagesOwnSpelling) {
    const SearchResults results = Find(FrenchProfile, "eleve");
    ASSERT_EQ(results.Hits.size(), 1u);
    // The bytes 1 and 2 enclose the match. The reader typed no accents and the page is stored in
    // Windows-1252, yet the excerpt has to show the accented word in UTF-8.
    EXPECT_NE(results.Hits[0].Excerpt.find("\x01\xC3\xA9l\xC3\xA8ve\x02"), std::string::npos)
        << results.Hits[0].Excerpt;
    // The title comes from the h1 heading; the page's title element is shorter and lacks the last
    // two words.
    EXPECT_EQ(results.Hits[0].Title, "R\xC3\xA9p\xC3\xA9titions du ch\xC5\x93ur");
}

// A result's title is its link; its excerpt is of the page's body alone, without the title run in.
TEST_F(SampleManual, ExcerptsComeFromTheBodyWithoutTheTitle) {
    for (const auto& [profile, typed] :
         {std::pair{&FrenchProfile, "mesure"}, std::pair{&FrenchProfile, "liaison"},
          std::pair{&EnglishProfile, "rests"}}) {
        const SearchResults results = Find(*profile, typed);
        ASSERT_FALSE(results.Hits.empty()) << typed;
        for (const SearchHit& hit : results.Hits) {
            std::string excerpt = hit.Excerpt;
            // The marks have to go first: around "mesure" they would split a title such as
            // "Chiffrages et barres de mesure", and the search for it would miss a title that did
            // run in.
            std::erase_if(excerpt, [](char c) { return c == MatchStart || c == MatchEnd; });
            EXPECT_EQ(excerpt.find(hit.Title), std::string::npos) << hit.File << ": " << excerpt;
        }
    }
}

TEST_F(SampleManual, AtMostTheLimitOfResultsButTheWholeCount) {
    // Called only for its side effect of building the English index, which the next line queries
    // directly with a limit of its own.
    Find(EnglishProfile, "a");
    const SearchResults results = English->Find("the", 5);
    // Count is the number of matching pages, not of those returned, so it stays 18 when the limit
    // cuts the hits to 5.
    EXPECT_EQ(results.Count, 18);
    EXPECT_EQ(results.Hits.size(), 5u);
}

struct WordsRow {
    const char* Name;
    const char* Typed;
    // Each word holds the spelling typed, the form searched and whether it may match as the start
    // of a longer word.
    std::vector<ReaderWord> Words;
};

void PrintTo(const WordsRow& row, std::ostream* out) {
    *out << row.Name;
}

// One and two letters have to match whole, while three or more match as a prefix. A final s is
// dropped from "notes" but kept in "les", where two letters would remain. The "d" and "Qu" before
// an apostrophe disappear as elisions, whereas "player" in the same position stays and leaves "s"
// as a word of its own.
const WordsRow WordsRows[] = {
    {"prefix", "note", {{"note", "note", true}}},
    {"final s", "notes", {{"notes", "note", true}}},
    {"short s kept", "les", {{"les", "les", true}}},
    {"short word whole", "of", {{"of", "of", false}}},
    {"syntax separates",
     "\"a\"*-b(NEAR)",
     {{"a", "a", false}, {"b", "b", false}, {"NEAR", "NEAR", true}}},
    {"accented letters",
     "\xC3\xA9l\xC3\xA8ves",
     {{"\xC3\xA9l\xC3\xA8ves", "\xC3\xA9l\xC3\xA8ve", true}}},
    {"nothing", " \t*() ", {}},
    {"elided word left out",
     "point d\xE2\x80\x99orgue",
     {{"point", "point", true}, {"orgue", "orgue", true}}},
    {"elision with a straight apostrophe", "Qu'il", {{"il", "il", false}}},
    {"other words before an apostrophe kept",
     "player\xE2\x80\x99s",
     {{"player", "player", true}, {"s", "s", false}}},
};

// Splitting words needs no manual, so this table does without the fixture that copies one.
class WordsTable : public ::testing::TestWithParam<WordsRow> {};

TEST_P(WordsTable, SplitsTheReadersText) {
    EXPECT_EQ(ReaderWords(GetParam().Typed), GetParam().Words);
}

INSTANTIATE_TEST_SUITE_P(Typed, WordsTable, ::testing::ValuesIn(WordsRows), [](const auto& info) {
    std::string name = info.param.Name;
    // Only blanks are replaced here, so a row's name may hold nothing else but letters, digits and
    // underscores; GoogleTest refuses a hyphen.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

TEST(MatchExpression, QuotesEveryWordAndStarsPrefixes) {
    // The quotes make NEAR a plain word to look for and not an operator. "of" gets no star because
    // two letters match whole, and "notes" is searched in its form without the s.
    EXPECT_EQ(MatchExpression(ReaderWords("NEAR(of notes")), "\"NEAR\"* \"of\" \"note\"*");
}

struct CharsetRow {
    const char* Name;
    // A std::string because the UTF-16 rows contain zero bytes, at which a plain C string would
    // end.
    std::string Html;
    const char* Body;
};

void PrintTo(const CharsetRow& row, std::ostream* out) {
    *out << row.Name;
}

// The UTF-16 rows pass their length, 14, because the constructor would otherwise stop at the first
// zero byte: 2 bytes of mark and six units of 2 bytes each. In the undeclared case the bytes
// decide: a lone \x9C cannot occur in UTF-8, so that page is read as Windows-1252. A declared
// ISO-8859-1 is read that way too, which turns \x93 and \x94 into curly quotes.
const CharsetRow CharsetRows[] = {
    {"declared utf-8", "<meta charset=\"utf-8\"><p>\xC3\xA9t\xC3\xA9</p>", "\xC3\xA9t\xC3\xA9"},
    {"declared windows-1252",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; "
     "charset=windows-1252\"><p>\xE9t\x9C</p>",
     "\xC3\xA9t\xC5\x93"},
    {"declared latin-1 read as windows-1252", "<meta charset=ISO-8859-1><p>\x93\xE9\x94</p>",
     "\xE2\x80\x9C\xC3\xA9\xE2\x80\x9D"},
    {"undeclared valid utf-8", "<p>\xC5\x93uvre</p>", "\xC5\x93uvre"},
    {"undeclared invalid utf-8", "<p>\x9Cuvre \xE0</p>", "\xC5\x93uvre \xC3\xA0"},
    // A byte order mark wins over the declaration, as in the view.
    {"utf-8 mark over a windows-1252 declaration",
     "\xEF\xBB\xBF<meta charset=windows-1252><p>\xC3\xA9t\xC3\xA9</p>", "\xC3\xA9t\xC3\xA9"},
    {"utf-16 little endian mark", std::string("\xFF\xFE<\0p\0>\0\xE9\0t\0\x53\x01", 14),
     "\xC3\xA9t\xC5\x93"},
    {"utf-16 big endian mark with a surrogate pair",
     std::string("\xFE\xFF\0<\0p\0>\0\xE9\xD8\x34\xDD\x1E", 14), "\xC3\xA9\xF0\x9D\x84\x9E"},
};

class CharsetTable : public ::testing::TestWithParam<CharsetRow> {};

TEST_P(CharsetTable, ReadsTheTextInItsCharset) {
    EXPECT_EQ(ExtractPageText(GetParam().Html).Body, GetParam().Body);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CharsetTable, ::testing::ValuesIn(CharsetRows), [](const auto& info) {
        std::string name = info.param.Name;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(PageText, LeavesOutMarkedPartsScriptsAndStylesAndKeepsWordsApart) {
    // The menu's h1 comes first but is marked to be skipped, so the title has to be "Clefs". The
    // mark counts with or without quotes and in either case. Inline tags do not split a word, as
    // "Tre" and "ble" show, while block elements separate words even when they are left unclosed,
    // as the li elements are.
    const PageText text = ExtractPageText(
        "<html><head><title>Whole title</title><style>p{}</style></head><body>"
        "<div data-search=\"skip\"><h1>Menu</h1>menu</div><h1>Clefs</h1><p>Tre<b>ble</b></p>"
        "<p>bass<script>var x;</script></p><li>alto<li>tenor <p data-search=SKIP>footer</body>");
    EXPECT_EQ(text.Title, "Clefs");
    // The heading that is the title is the result's link, not part of its excerpt.
    EXPECT_EQ(text.Body, "Treble bass alto tenor");
}

// The parser stops at 256 nested elements unless told otherwise, and a recursive walk would run
// out of stack long before a million.
TEST(PageText, TextDeepInNestedElementsIsKept) {
    constexpr int depth = 1'000'000;
    std::string html = "<body><p>shallow</p>";
    for (int i = 0; i < depth; ++i) {
        // Block and inline elements alternate. The closing loop runs backwards with the same test
        // on i, so the tags match: the last one opened, 999,999, is odd and therefore a span, and
        // it is closed first.
        html += i % 2 == 0 ? "<div>" : "<span>";
    }
    html += "deepword";
    for (int i = depth - 1; i >= 0; --i) {
        html += i % 2 == 0 ? "</div>" : "</span>";
    }
    html += "<p>after</p></body>";
    const PageText text = ExtractPageText(html);
    // "after" stands outside the nesting and shows that reading goes on correctly once the
    // elements are closed.
    EXPECT_EQ(text.Body, "shallow deepword after");
}

TEST(PageText, TitleElementWithoutHeadingAndBrokenMarkup) {
    // With no heading, the title element serves as title, its entity decoded. The stray end tags
    // add no blank, so the "<" sticks to "two", while the second p ends the first and separates
    // the words.
    const PageText text = ExtractPageText("<title>A &amp; B</title><p>one<p>two</b></i>&lt;");
    EXPECT_EQ(text.Title, "A & B");
    EXPECT_EQ(text.Body, "one two<");
}

struct AddressRow {
    const char* Name;
    const char* Address;
    bool Valid;
};

// A row is named by its name, in a failure as in the test's own name.
void PrintTo(const AddressRow& row, std::ostream* out) {
    *out << row.Name;
}

const AddressRow AddressRows[] = {
    {"results", "sorvhelp-search://results/fr?q=mesure", true},
    {"open", "sorvhelp-search://open/en/EN015.htm?find=note", true},
    {"open without find", "sorvhelp-search://open/en/glossary.htm", true},
    {"parent folder", "sorvhelp-search://open/en/..%2FEN015.htm", false},
    {"subfolder", "sorvhelp-search://open/en/a/EN015.htm", false},
    {"hidden file", "sorvhelp-search://open/en/.htm", false},
    {"not a page", "sorvhelp-search://open/en/help.css", false},
    {"unknown language", "sorvhelp-search://results/de?q=a", false},
    {"unknown kind", "sorvhelp-search://other/fr", false},
    {"another scheme", "file:///tmp/results/fr?q=a", false},
};

class AddressTable : public ::testing::TestWithParam<AddressRow> {};

TEST_P(AddressTable, AcceptsOnlyTheViewersOwnAddresses) {
    // Only acceptance is compared here; the parts of an accepted address are checked by the round
    // trip test below.
    EXPECT_EQ(ParseSearchAddress(GetParam().Address).has_value(), GetParam().Valid);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AddressTable, ::testing::ValuesIn(AddressRows),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(SearchAddress, WordsAndPageRoundTripThroughTheAddress) {
    // Characters that would break an address left unescaped: "&" would end the value, "%" would
    // start an escape, and the quotes, blanks and ligature are not allowed as they stand.
    const std::string typed = "\"chœur\" & 50% (NEAR)";
    const auto results = ParseSearchAddress(ResultsAddress(FrenchProfile, typed));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->What, SearchAddress::Kind::Results);
    // Compares addresses, so parsing has to return the shared profile object itself and not a
    // copy.
    EXPECT_EQ(results->Profile, &FrenchProfile);
    EXPECT_EQ(results->Typed, typed);
    const auto open = ParseSearchAddress(OpenAddress(EnglishProfile, "EN015.htm", "a b&c"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->What, SearchAddress::Kind::Open);
    EXPECT_EQ(open->Profile, &EnglishProfile);
    EXPECT_EQ(open->File, "EN015.htm");
    EXPECT_EQ(open->Find, "a b&c");
}

// The check on the first link adds 5 because "<li>" has 4 characters: the first "<a " may start no
// later than the expected link. Should that link be missing, npos + 5 wraps round to 4 and the
// comparison fails, as it should.
TEST_F(SampleManual, ResultsPageInEachLanguage) {
    ManualSearch search(Program.Path);
    const std::string french = search.Search(FrenchProfile, "mesure").Html;
    EXPECT_NE(french.find("<title>Recherche : mesure</title>"), std::string::npos);
    EXPECT_NE(french.find("<h1>Recherche : mesure</h1>"), std::string::npos);
    EXPECT_NE(french.find("<p>15 pages contiennent \xC2\xAB mesure \xC2\xBB.</p>"),
              std::string::npos);
    // The results are the page's first links, best first, each opening on the page's word.
    EXPECT_LT(french.find("<a "), french.find("<li><a href=\"sorvhelp-search://open/fr/FR018.htm"
                                              "?find=mesure\">18 \xE2\x80\x93 Chiffrages et "
                                              "barres de mesure</a>") +
                                      5);
    // The match marks of the excerpt have to reach the page as mark elements.
    EXPECT_NE(french.find("<mark>mesure</mark>"), std::string::npos);

    const std::string english = search.Search(EnglishProfile, "quaver <b>").Html;
    EXPECT_NE(english.find("<h1>Search: quaver &lt;b&gt;</h1>"), std::string::npos);
    EXPECT_NE(english.find("<p>1 page contains \xE2\x80\x9Cquaver &lt;b&gt;\xE2\x80\x9D.</p>"),
              std::string::npos);
    // Typed text is escaped wherever it appears, so no tag of the reader's making may be left
    // anywhere in the page.
    EXPECT_EQ(english.find("<b>"), std::string::npos);
}

TEST_F(SampleManual, NoMatchSuggestsFewerWordsAndLinksToTheIndex) {
    ManualSearch search(Program.Path);
    const std::string html = search.Search(EnglishProfile, "zzzz").Html;
    EXPECT_NE(html.find("<p>No page contains \xE2\x80\x9Czzzz\xE2\x80\x9D.</p>"),
              std::string::npos);
    EXPECT_NE(html.find("Try fewer words or the start of a word, or see the "
                        "<a href=\"sorvhelp-search://open/en/EN004.htm\">Index</a>."),
              std::string::npos);
}

TEST_F(SampleManual, WithoutTheProbeOnlyALinkToTheOnlineIndex) {
    // The other French pages stay in place; without this one page the manual counts as not
    // installed.
    std::filesystem::remove(Program.File("DataFR/Aide/FR500.htm"));
    ManualSearch search(Program.Path);
    const std::string html = search.Search(FrenchProfile, "mesure").Html;
    EXPECT_NE(html.find("La recherche porte sur le manuel install\xC3\xA9"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"" + PageAddress(FrenchProfile, "", false, 4, 0) + "\">"),
              std::string::npos);
    // No result may be listed, although pages containing the word are still in the folder.
    EXPECT_EQ(html.find("<li>"), std::string::npos);
    // Nothing the page would fetch: no image, script, style sheet or frame.
    for (const char* fetching : {"src=", "<link", "@import", "url("}) {
        EXPECT_EQ(html.find(fetching), std::string::npos) << fetching;
    }
}

TEST_F(SampleManual, IndexFollowsTheFolderAndTheProbe) {
    // One object lives through all the changes, so each answer below depends on it noticing what
    // happened in the folder since the last.
    ManualSearch search(Program.Path);
    // The word has to be unlike the words of the manual, because a word that is not found may be
    // replaced by a close one.
    EXPECT_NE(search.Search(EnglishProfile, "zqxj").Html.find("No page"), std::string::npos);
    Program.Write("DataEN/Help/EN901.htm", "<h1>zqxj</h1>");
    EXPECT_NE(search.Search(EnglishProfile, "zqxj").Html.find("1 page contains"),
              std::string::npos);
    std::filesystem::remove(Program.File("DataEN/Help/EN500.htm"));
    EXPECT_NE(search.Search(EnglishProfile, "zqxj").Html.find("Search covers the installed"),
              std::string::npos);
    // With the probe back, the page added earlier must be found again.
    Program.Write("DataEN/Help/EN500.htm", "<h1>About</h1>");
    EXPECT_NE(search.Search(EnglishProfile, "zqxj").Html.find("1 page contains"),
              std::string::npos);
}

#ifndef _WIN32
// The search reads what the view shows: a page linked out of the manual is not read, while a
// UTF-16 page and text deep in nested elements are found.
TEST_F(SampleManual, IndexesWhatTheViewShowsAndNothingLinkedOut) {
    TempFolder outside;
    outside.Write("private.htm", "<h1>qwzxsecret</h1>");
    // The link lies inside the manual's folder and its target outside, so the listed name alone
    // does not reveal where the content comes from.
    std::filesystem::create_symlink(outside.File("private.htm"),
                                    Program.File("DataEN/Help/EN950.htm"));
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string_view("<h1>qwzxwide</h1>")) {
        // Little endian puts the low byte first, so an ASCII character is followed by a zero byte.
        // This works only while the text is plain ASCII.
        utf16 += c;
        utf16 += '\0';
    }
    Program.Write("DataEN/Help/EN951.htm", utf16);
    std::string deep = "<body>";
    // The elements are never closed, so the text sits 5000 levels deep and the parser has to close
    // them at the end.
    for (int i = 0; i < 5000; ++i) {
        deep += "<div>";
    }
    Program.Write("DataEN/Help/EN952.htm", deep + "qwzxdeep</body>");
    ManualSearch search(Program.Path);
    EXPECT_NE(search.Search(EnglishProfile, "qwzxsecret").Html.find("No page"), std::string::npos);
    EXPECT_NE(search.Search(EnglishProfile, "qwzxwide").Html.find("1 page contains"),
              std::string::npos);
    EXPECT_NE(search.Search(EnglishProfile, "qwzxdeep").Html.find("1 page contains"),
              std::string::npos);
}
#endif

// A page edited in place, the list of pages the same: first with its size unchanged, so that only
// its modification time tells, then with another size.
TEST_F(SampleManual, IndexFollowsAnEditedPage) {
    ManualSearch search(Program.Path);
    const std::string page = "DataEN/Help/EN016.htm";
    // Replaces the first `from` in the page and moves the file's time on. `from` has to be
    // present: otherwise find returns npos and replace throws.
    const auto edit = [&](std::string_view from, std::string_view to) {
        // Read before the write, which changes it. Setting exactly one second more afterwards
        // keeps the new time different even where the clock of the file system is coarse.
        const auto written = std::filesystem::last_write_time(Program.File(page));
        std::string text = Program.Read(page);
        text.replace(text.find(from), from.size(), to);
        Program.Write(page, text);
        // As an editor would, a moment later than the index was built.
        std::filesystem::last_write_time(Program.File(page), written + std::chrono::seconds(1));
    };
    // Asks for exactly one matching page and for the edited one by name, so a hit elsewhere does
    // not pass.
    const auto found = [&](std::string_view typed) {
        const std::string html = search.Search(EnglishProfile, typed).Html;
        return html.find("1 page contains") != std::string::npos &&
               html.find("EN016.htm") != std::string::npos;
    };
    // This first search also builds the index. Without it there would be no old index for the
    // edits to make stale.
    ASSERT_TRUE(found("collide"));
    // Both words have 7 letters, which keeps the size of the file the same.
    edit("collide", "zqxjkbw");
    EXPECT_TRUE(found("zqxjkbw"));
    // The old word has to go as well, which adding the edited page beside its old entry would not
    // achieve.
    EXPECT_FALSE(found("collide"));
    EXPECT_NE(search.Search(EnglishProfile, "zqxjkbw").Html.find("zqxjkbw"), std::string::npos);
    // This text is longer, so size and time both change.
    edit("zqxjkbw", "crash into each other");
    EXPECT_TRUE(found("crash"));
    EXPECT_FALSE(found("zqxjkbw"));
}

TEST_F(SampleManual, KeptPagesServeBackAndNextAndUnknownOnesAreMadeAgain) {
    ManualSearch search(Program.Path);
    const ManualSearch::Page page = search.Search(EnglishProfile, "rests");
    // The folder changes, but the page the reader saw stays what it was.
    Program.Write("DataEN/Help/EN901.htm", "<h1>rests</h1>");
    // The new page with "rests" would alter a fresh result, so equal text shows that the kept page
    // was returned.
    EXPECT_EQ(search.PageAt(page.Address), page.Html);
    // Nobody searched for this before, so the page has to be made from the words in its address.
    const std::optional<std::string> made = search.PageAt(ResultsAddress(FrenchProfile, "chœur"));
    ASSERT_TRUE(made);
    EXPECT_NE(made->find("3 pages contiennent"), std::string::npos);
    // An address that opens a page of the manual is no results page, so nothing is made for it.
    EXPECT_FALSE(search.PageAt("sorvhelp-search://open/en/EN015.htm"));
}

// A page of the results scheme that is not kept is made on the worker, never on the asker's
// thread, and every such request is answered.
TEST_F(SampleManual, PagesAskedByAddressAreMadeOnTheWorkerAndAllAnswered) {
    // These four are declared before `search` and so destroyed after it, because callbacks on the
    // worker's thread hold references to them.
    std::mutex lock;
    std::condition_variable answered;
    std::vector<std::optional<std::string>> pages;
    std::vector<std::thread::id> threads;
    ManualSearch search(Program.Path);
    const std::string address = ResultsAddress(EnglishProfile, "rests");
    // Nothing has been searched yet, so the request below cannot be answered from a kept page.
    EXPECT_FALSE(search.KeptPageAt(address));
    // The second address has an unknown kind. It still has to be answered, with an empty optional,
    // or its asker would wait for ever.
    for (const std::string& asked : {address, std::string("sorvhelp-search://other/en")}) {
        search.StartPageAt(asked, [&](std::optional<std::string> page) {
            // The callback runs on another thread, so both vectors are changed under the lock that
            // the waiting test also takes.
            std::lock_guard guard(lock);
            pages.push_back(std::move(page));
            threads.push_back(std::this_thread::get_id());
            answered.notify_all();
        });
    }
    std::unique_lock wait(lock);
    // The time limit turns a lost answer into a failure instead of a hang. The assertion has to
    // stop the test, since pages[0] and pages[1] are read next.
    ASSERT_TRUE(
        answered.wait_for(wait, std::chrono::seconds(10), [&] { return pages.size() == 2; }));
    // Answers come in the order of the requests, so the first belongs to the valid address.
    ASSERT_TRUE(pages[0]);
    EXPECT_NE(pages[0]->find("rests"), std::string::npos);
    EXPECT_FALSE(pages[1]);
    for (const std::thread::id thread : threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    // Once the worker has made a page it is kept, and asking again returns the same text without
    // making it anew.
    EXPECT_EQ(search.KeptPageAt(address), pages[0]);
}

TEST_F(SampleManual, WorkerAnswersTheLastRequest) {
    std::mutex lock;
    std::condition_variable answered;
    std::vector<std::string> addresses;
    {
        // Lives in a block of its own, so it is gone before `addresses` is read without the lock
        // at the end.
        ManualSearch search(Program.Path);
        for (const char* typed : {"a", "b", "rests"}) {
            search.Start(EnglishProfile, typed, [&](const ManualSearch::Page& page) {
                std::lock_guard guard(lock);
                addresses.push_back(page.Address);
                answered.notify_all();
            });
        }
        // Declared after `search`, so it releases the mutex before `search` is destroyed, and a
        // callback still waiting for the mutex can finish.
        std::unique_lock wait(lock);
        // Waits for the address of the last request and not for a number of answers, as "a" may or
        // may not be answered first.
        ASSERT_TRUE(answered.wait_for(wait, std::chrono::seconds(10), [&] {
            return !addresses.empty() &&
                   addresses.back() == ResultsAddress(EnglishProfile, "rests");
        }));
    }
    // Requests replaced while waiting are never answered; the one being made may be.
    EXPECT_LE(addresses.size(), 2u);
}

} // namespace

namespace {

// A small manual in which each ranking rule decides the first result. Every page carries the
// same unmarked menu and a footer marked to be skipped.
class RankingManual : public ::testing::Test {
  protected:
    void SetUp() override {
        // A listing page: it names the topics without explaining them, so it has to come after the
        // content pages, like the index and the glossary below.
        AddPage("FR001.htm", "Sommaire",
                "<ul><li>Armure</li><li>Cl\xC3\xA9 de sol</li><li>Point d\xE2\x80\x99orgue</li>"
                "<li>Triolets</li><li>Transposition</li></ul>");
        AddPage("FR004.htm", "Index",
                "<ul><li>armure</li><li>triolet</li><li>transposition</li></ul>");
        AddPage("glossaire.htm", "Glossaire",
                "<dl><dt>Triolet</dt><dd>Trois notes dans le temps de deux.</dd></dl>");
        // Has "Armure" once, in a heading, against three times in the body of FR011.htm, so the
        // row "armure" shows that a heading outweighs repetition.
        AddPage("FR010.htm", "Tonalit\xC3\xA9",
                "<h2>Armure</h2><p>Les di\xC3\xA8ses et les b\xC3\xA9mols apr\xC3\xA8s la "
                "cl\xC3\xA9.</p>");
        AddPage("FR011.htm", "Alt\xC3\xA9rations",
                "<p>Une alt\xC3\xA9ration vaut jusqu\xE2\x80\x99\xC3\xA0 la barre. L\xE2\x80\x99"
                "armure la rend parfois inutile, car l\xE2\x80\x99"
                "armure s\xE2\x80\x99"
                "applique \xC3\xA0 toute la pi\xC3\xA8"
                "ce ; relisez l\xE2\x80\x99"
                "armure "
                "avant de saisir des alt\xC3\xA9rations.</p>");
        // Contains the phrase "clé de sol" once. FR013.htm has the same words more often but never
        // in that sequence, so counting words alone would put it first.
        AddPage("FR012.htm", "Lire une partition",
                "<p>La cl\xC3\xA9 de sol se place au d\xC3\xA9"
                "but de la port\xC3\xA9"
                "e.</p>");
        AddPage("FR013.htm", "Notes et hauteurs",
                "<p>Le sol, la cl\xC3\xA9, puis le sol aigu : chaque cl\xC3\xA9 de fa "
                "d\xC3\xA9place le sol.</p>");
        AddPage("FR014.htm",
                "Signes de dur\xC3\xA9"
                "e",
                "<p>Le point d\xE2\x80\x99orgue suspend la mesure.</p>");
        AddPage("FR015.htm", "Triolets", "<p>Trois notes dans le temps de deux.</p>");
        AddPage("FR016.htm", "Transposition",
                "<p>D\xC3\xA9placer toute la musique d\xE2\x80\x99un intervalle.</p>");
        // The tests of the whole search need this page and its English counterpart; without them
        // the answer would be just the link to the online manual.
        AddPage("FR500.htm", "500", "<p>500</p>");
        Program.Write("DataEN/Help/EN010.htm",
                      "<h1>Fermata</h1><p>A pause held as long as the player wishes.</p>");
        Program.Write("DataEN/Help/EN500.htm", "<h1>500</h1>");
    }
    // The title goes into both the title element and the h1. The menu before the heading carries
    // no mark, so the index has to leave it out because it is repeated, while the footer is left
    // out by its mark.
    void AddPage(const std::string& name, const std::string& title, const std::string& body) {
        Program.Write("DataFR/Aide/" + name,
                      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                          "</title></head><body><ul><li>Accueil</li><li>T\xC3\xA9l\xC3\xA9"
                          "chargements</li></ul><h1>" +
                          title + "</h1>" + body +
                          "<p data-search=\"skip\">Mentions l\xC3\xA9gales</p></body></html>");
    }
    // Builds the index through IndexOf, from the folder and the stamps of its pages, and keeps it
    // for later calls.
    SearchResults Find(std::string_view typed) {
        if (Index == nullptr) {
            const std::string folder = JoinPath(Program.Path, FrenchProfile.InstalledFolder);
            Index = ManualSearch::IndexOf(FrenchProfile, folder, ManualSearch::PageStamps(folder),
                                          {{folder}, Program.Path});
        }
        return Index->Find(typed, 50);
    }
    static std::vector<std::string> Files(const SearchResults& results) {
        std::vector<std::string> files;
        for (const SearchHit& hit : results.Hits) {
            files.push_back(hit.File);
        }
        return files;
    }

    TempFolder Program;
    // Null until the first Find.
    std::unique_ptr<SearchIndex> Index;
};

struct RankingRow {
    const char* Name;
    const char* Typed;
    // The best result; empty when nothing is found.
    const char* First;
    // Whether other words were searched in place of those typed.
    bool Corrected = false;
};

void PrintTo(const RankingRow& row, std::ostream* out) {
    *out << row.Name;
}

// The three spellings of "point d'orgue" have to reach the same page, even the one with the
// apostrophe left out, and without counting as corrected. Only the row "typo" expects other words
// to be searched: "triollet" is close to "triolet". In the last two rows the words do stand in the
// files, but in parts that are not indexed.
const RankingRow RankingRows[] = {
    {"heading beats body", "armure", "FR010.htm"},
    {"phrase beats scattered words", "cl\xC3\xA9 de sol", "FR012.htm"},
    {"elision as the page writes it", "point d\xE2\x80\x99orgue", "FR014.htm"},
    {"elision with a straight apostrophe", "point d'orgue", "FR014.htm"},
    {"elision without its apostrophe", "point dorgue", "FR014.htm"},
    {"typo", "triollet", "FR015.htm", true},
    {"stemmed form", "transposer", "FR016.htm"},
    {"contents index and glossary after content", "orgue", "FR014.htm"},
    {"a listing page whose title is asked", "sommaire", "FR001.htm"},
    {"skipped block not found", "mentions", ""},
    {"block repeated on every page not found",
     "t\xC3\xA9l\xC3\xA9"
     "chargements",
     ""},
};

class RankingTable : public RankingManual, public ::testing::WithParamInterface<RankingRow> {};

TEST_P(RankingTable, FirstResultIsThePageTheReaderExpects) {
    const SearchResults results = Find(GetParam().Typed);
    // Here an empty First demands that nothing is found, unlike in QueryTable, where it leaves the
    // order unchecked.
    if (*GetParam().First == '\0') {
        EXPECT_EQ(results.Count, 0);
        // The message is evaluated only when the expectation fails, and then there is a first hit
        // to name.
        EXPECT_TRUE(results.Hits.empty()) << results.Hits.front().File;
        return;
    }
    ASSERT_FALSE(results.Hits.empty());
    EXPECT_EQ(results.Hits.front().File, GetParam().First);
    // Corrected holds the words searched instead and is empty when there were none, so rows that
    // leave the flag out also check that nothing was replaced.
    EXPECT_EQ(!results.Corrected.empty(), GetParam().Corrected) << results.Corrected;
}

INSTANTIATE_TEST_SUITE_P(Rules, RankingTable, ::testing::ValuesIn(RankingRows),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The listing pages still come, after the content pages.
TEST_F(RankingManual, ListingPagesComeAfterEveryContentPage) {
    std::vector<std::string> files = Files(Find("triolet"));
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.front(), "FR015.htm");
    // Only the first place is fixed; the order among the listing pages is left open, so the rest
    // is sorted before comparing. Capitals sort first, which puts "glossaire.htm" last.
    std::sort(files.begin() + 1, files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"FR015.htm", "FR001.htm", "FR004.htm", "glossaire.htm"}));
}

TEST_F(RankingManual, ResultsPageSaysWhichWordsWereSearchedInstead) {
    ManualSearch search(Program.Path);
    const std::string french = search.Search(FrenchProfile, "triollet").Html;
    EXPECT_NE(french.find("R\xC3\xA9sultats pour \xC2\xAB triolet \xC2\xBB"), std::string::npos)
        << french;
    // The heading keeps the word as typed; the replacement is named in a line of its own.
    EXPECT_NE(french.find("<h1>Recherche : triollet</h1>"), std::string::npos);
    const std::string english = search.Search(EnglishProfile, "fermatta").Html;
    EXPECT_NE(english.find("Showing results for \xE2\x80\x9C"
                           "fermata\xE2\x80\x9D"),
              std::string::npos)
        << english;
    // Words found as typed are searched as typed.
    EXPECT_EQ(search.Search(EnglishProfile, "fermata").Html.find("Showing results"),
              std::string::npos);
}

TEST(PageText, HeadingsAndBlocksOfTheBody) {
    const PageText text = ExtractPageText(
        "<body><h1>Title</h1><p>One <b>two</b></p><h2>Sub <i>head</i></h2><ul><li>three</li>"
        "<li> four </li></ul><h3>Last</h3></body>");
    // The h1 is the page's title and is missing here and from the blocks; h2 and h3 are joined in
    // page order, their inline tags removed.
    EXPECT_EQ(text.Headings, "Sub head Last");
    std::vector<std::string> blocks;
    for (const TextSpan& block : text.Blocks) {
        // A block is a start and a size within Body, not a copy of the text, so it has to be cut
        // out of the same PageText. The blanks around "four" must already be outside the span.
        blocks.push_back(text.Body.substr(block.Start, block.Size));
    }
    EXPECT_EQ(blocks, (std::vector<std::string>{"One two", "Sub head", "three", "four", "Last"}));
}

} // namespace
