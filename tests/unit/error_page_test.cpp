/*
 * Checks the HTML shown in place of a page that could not be displayed. ErrorPageHtml takes a
 * language profile, the address and, optionally, a PageTrouble; the tests search the returned text
 * for the pieces that matter instead of comparing it whole, so the rest of the markup may change
 * freely. The first test lets the address choose the message, the second passes the trouble, and
 * the third follows the address itself from URL to displayed text.
 */
#include "browsing/error_page.h"

#include "browsing/address_rules.h"

#include <gtest/gtest.h>

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ErrorPageHtml, SaysWhatIsMissingInTheProfilesLanguage) {
    struct Row {
        const char* Name;
        const LanguageProfile* Profile;
        const char* Url;
        std::vector<std::string> Expected;
    };
    const Row rows[] = {
        {"French missing page",
         &FrenchProfile,
         "file:///opt/sorvanta/DataFR/Aide/FR077.htm",
         {"<title>Page introuvable</title>", "<h1>Page introuvable</h1>",
          "Cette page de l'aide n'est pas install\u00e9e :",
          ">/opt/sorvanta/DataFR/Aide/FR077.htm<", ">Table des mati\u00e8res</a>"}},
        {"English missing page",
         &EnglishProfile,
         "file:///opt/sorvanta/DataEN/Help/EN077.htm#L003",
         {"<h1>Page not found</h1>", "This page of the help is not installed:",
          ">/opt/sorvanta/DataEN/Help/EN077.htm#L003<", ">Table of Contents</a>"}},
        {"French unreachable site",
         &FrenchProfile,
         "http://www.example.fr/manuel34/FR015.htm",
         {"<h1>Site inaccessible</h1>", "Le site n'a pas pu \u00eatre joint.",
          ">http://www.example.fr/manuel34/FR015.htm<"}},
        {"English unreachable site",
         &EnglishProfile,
         "https://www.example.fr/achetermajen.php",
         {"<h1>Site unreachable</h1>", "The site could not be reached.",
          ">https://www.example.fr/achetermajen.php<"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string page = ErrorPageHtml(*row.Profile, row.Url);
        for (const std::string& part : row.Expected) {
            // The whole page is printed on failure, as the part alone does not show what came
            // instead.
            EXPECT_TRUE(Contains(page, part)) << part << "\n" << page;
        }
        EXPECT_TRUE(Contains(page, "<meta charset=\"utf-8\">"));
        // The way back to the contents must be there in both languages and for both messages; only
        // its label, checked in the rows, is translated.
        EXPECT_TRUE(Contains(page, "<a href=\"" + std::string(ContentsLink) + "\">"));
        EXPECT_TRUE(Contains(page, "overflow-wrap: anywhere")) << "long addresses wrap";
    }
}

TEST(ErrorPageHtml, SaysWhyTheViewerRefusedOrEndedAPage) {
    struct Row {
        const char* Name;
        const LanguageProfile* Profile;
        PageTrouble Trouble;
        const char* Url;
        std::vector<std::string> Expected;
    };
    // Each trouble is tried in both languages. The passed trouble picks the text, not the scheme
    // of the address: Busy gives the same message for a file URL in French as for a web URL in
    // English.
    const Row rows[] = {
        {"French refused file",
         &FrenchProfile,
         PageTrouble::Refused,
         "file:///home/me/private.txt",
         {"<h1>Page refus\u00e9e</h1>", "n'est pas une page de l'aide install\u00e9e",
          ">/home/me/private.txt<"}},
        {"English refused file",
         &EnglishProfile,
         PageTrouble::Refused,
         "file:///dev/zero",
         {"<h1>Page refused</h1>", "is not a page of the installed help", ">/dev/zero<"}},
        {"French page that stopped responding",
         &FrenchProfile,
         PageTrouble::Unresponsive,
         "http://www.example.fr/boucle.htm",
         {"<h1>La page ne r\u00e9pond plus</h1>", "a cess\u00e9 de r\u00e9pondre"}},
        {"English page that stopped responding",
         &EnglishProfile,
         PageTrouble::Unresponsive,
         "file:///opt/sorvanta/DataEN/Help/EN015.htm",
         {"<h1>Page not responding</h1>",
          "This page stopped responding and was ended:", ">/opt/sorvanta/DataEN/Help/EN015.htm<"}},
        {"French page over the memory limit",
         &FrenchProfile,
         PageTrouble::TooMuchMemory,
         "file:///opt/sorvanta/DataFR/Aide/FR015.htm",
         {"<h1>M\u00e9moire d\u00e9pass\u00e9e</h1>", "a utilis\u00e9 trop de m\u00e9moire"}},
        {"English page over the memory limit",
         &EnglishProfile,
         PageTrouble::TooMuchMemory,
         "http://www.example.com/big.htm",
         {"<h1>Page used too much memory</h1>", "This page used too much memory and was ended:"}},
        {"French page that kept the machine busy",
         &FrenchProfile,
         PageTrouble::Busy,
         "file:///opt/sorvanta/DataFR/Aide/FR015.htm",
         {"<h1>La page occupait l'ordinateur</h1>", "occupait trop longtemps le processeur"}},
        {"English page that kept the machine busy",
         &EnglishProfile,
         PageTrouble::Busy,
         "http://www.example.com/workers.htm",
         {"<h1>Page kept the computer busy</h1>",
          "This page kept the computer busy for too long and was ended:"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string page = ErrorPageHtml(*row.Profile, row.Url, row.Trouble);
        for (const std::string& part : row.Expected) {
            EXPECT_TRUE(Contains(page, part)) << part << "\n" << page;
        }
        EXPECT_TRUE(Contains(page, "<a href=\"" + std::string(ContentsLink) + "\">"));
    }
}

TEST(ErrorPageHtml, ShowsTheAddressAsTextOnly) {
    struct Row {
        const char* Name;
        const char* Url;
        const char* Shown;
    };
    const Row rows[] = {
        {"path with blanks and accents, decoded",
         "file:///home/me/Mes%20programmes/Sorv%C3%A9/DataFR/Aide/FR077.htm",
         ">/home/me/Mes programmes/Sorv\u00e9/DataFR/Aide/FR077.htm<"},
        {"markup in a path, escaped after decoding", "file:///tmp/%3Cb%3E%26%22/FR077.htm",
         ">/tmp/&lt;b&gt;&amp;&quot;/FR077.htm<"},
        {"path that is not UTF-8, left encoded", "file:///tmp/%E9t%E9/FR077.htm",
         ">file:///tmp/%E9t%E9/FR077.htm<"},
        {"markup in a web address, escaped", "http://example.org/?a=<script>&b=\"",
         ">http://example.org/?a=&lt;script&gt;&amp;b=&quot;<"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string page = ErrorPageHtml(FrenchProfile, row.Url);
        EXPECT_TRUE(Contains(page, row.Shown)) << page;
        // Searches the whole page, so a raw copy of the address elsewhere, in an attribute for
        // example, would fail as well.
        EXPECT_FALSE(Contains(page, "<script>"));
    }
}

} // namespace
