/*
 * Checks where an address may go: into a new window, into the view by navigation, or out through a
 * clicked link. Tables of named addresses run through one decision function each, and the verdict
 * is compared with the expected one. The program folder and a function giving a base folder are
 * passed in, so verdicts on manual pages do not depend on where the tests run. The ViewMayLoad
 * test also builds real pages, a pipe, a folder and links in a temporary folder, because there the
 * kind of file decides.
 */
#include "browsing/address_rules.h"

#include "display/language_profiles.h"
#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Supplies the base against which a relative program folder is resolved: with it, "sorvanta"
// becomes /home/me/sorvanta. Being fixed, it keeps the rows independent of the real working
// directory.
std::string HomeFolder() {
    return "/home/me";
}

#ifndef _WIN32
// Adds no slash between the parts, so a row can also build a host that merely begins like the
// root: "0/page.htm" lengthens the root's last part instead of starting a path below it.
std::string On(std::string_view root, std::string_view path) {
    return std::string(root).append(path);
}

// The manual folders of these rows are POSIX paths.
TEST(PlaceForNewWindow, ManualPagesStayInTheViewOtherAddressesGoToTheDesktop) {
    struct Row {
        const char* Name;
        std::string Url;
        NewWindowPlace Expected;
    };
    // Manual folders are matched by whole path parts after ".." is resolved. DataEN/Help2 begins
    // with the text of DataEN/Help and is still Nowhere. DataEN/Help/../../secret.htm resolves to
    // /opt/sorvanta/secret.htm, which is under the program folder but outside the manual, so it is
    // Nowhere too.
    const Row rows[] = {
        {"installed French page", "file:///opt/sorvanta/DataFR/Aide/FR015.htm#L003",
         NewWindowPlace::View},
        {"installed English page", "file:///opt/sorvanta/DataEN/Help/EN004.htm",
         NewWindowPlace::View},
        {"online French manual", On(SiteRootFr, "/manuel34/FR015.htm"), NewWindowPlace::View},
        {"online English manual", On(SiteRootEn, "/manual34/EN015.htm"), NewWindowPlace::View},
        {"maker's secure site", On(SecureSiteRoot, "/achetermajen.php"), NewWindowPlace::View},
        {"maker's home page", std::string(SiteRootEn), NewWindowPlace::View},
        {"host sharing the root's start", On(SiteRootEn, "0/page.htm"), NewWindowPlace::Desktop},
        {"other web site", "https://example.org/a.htm", NewWindowPlace::Desktop},
        {"other web site, capitals", "HTTP://example.org/", NewWindowPlace::Desktop},
        {"mail address", "mailto:support@example.org", NewWindowPlace::Desktop},
        {"local file elsewhere", "file:///etc/passwd", NewWindowPlace::Nowhere},
        {"climbing out of the manual", "file:///opt/sorvanta/DataEN/Help/../../secret.htm",
         NewWindowPlace::Nowhere},
        {"sibling folder sharing the start", "file:///opt/sorvanta/DataEN/Help2/x.htm",
         NewWindowPlace::Nowhere},
        {"script", "javascript:alert(1)", NewWindowPlace::Nowhere},
        {"other scheme", "ftp://example.org/", NewWindowPlace::Nowhere},
        {"empty", "", NewWindowPlace::Nowhere},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(PlaceForNewWindow(row.Url, "/opt/sorvanta", HomeFolder), row.Expected);
    }
}

// The address carries %20 where the program folder has a space, so the two match only once the
// address is decoded. The second check keeps the address and changes the program folder, which
// shows that the folder passed in decides and not the DataFR/Aide part of the path.
TEST(PlaceForNewWindow, AManualFolderMatchesHoweverItsPathIsEncoded) {
    const std::string program = "/home/me/Mes programmes/Sorvanta";
    EXPECT_EQ(PlaceForNewWindow("file:///home/me/Mes%20programmes/Sorvanta/DataFR/Aide/FR001.htm",
                                program, HomeFolder),
              NewWindowPlace::View);
    EXPECT_EQ(PlaceForNewWindow("file:///home/me/Mes%20programmes/Sorvanta/DataFR/Aide/FR001.htm",
                                "/home/me/Autres", HomeFolder),
              NewWindowPlace::Nowhere);
}

// Every navigation is asked: a page's own refresh or script may not open a local file outside the
// manual, and nothing under the program folder that is not a regular file is opened at all.
TEST(ViewMayLoad, LocalFilesOnlyInTheManualAndNeverAPipeOrAFolder) {
    TempFolder program;
    program.Write("DataEN/Help/EN015.htm", "<title>Page</title>");
    program.Write("DataFR/Aide/FR015.htm", "<title>Page</title>");
    // Nothing writes to this pipe, so a plain blocking open to read it would hang; the verdict has
    // to come from the kind of the file.
    ASSERT_EQ(mkfifo(program.File("DataEN/Help/EN016.htm").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(program.File("DataEN/Help/EN017.htm").c_str(), 0755), 0);
    // A relative link target counts from the link's own folder, so EN018 leads to the pipe and
    // EN019 to the page. The expected verdicts differ, so what matters is where a link ends.
    ASSERT_EQ(symlink("EN016.htm", program.File("DataEN/Help/EN018.htm").c_str()), 0);
    ASSERT_EQ(symlink("EN015.htm", program.File("DataEN/Help/EN019.htm").c_str()), 0);
    const std::string help = "file://" + program.Path + "/DataEN/Help/";
    struct Row {
        const char* Name;
        std::string Url;
        bool Expected;
    };
    // The anchor, the query and the percent codes must be dealt with before the file is looked up:
    // EN%30%316.htm decodes to EN016.htm, the pipe, and %2E%2E/%2E%2E/x.htm to ../../x.htm,
    // outside the manual. A page that does not exist in the manual is still allowed, so the rule
    // refuses entries of the wrong kind and does not demand that a file be there.
    const Row rows[] = {
        {"English page", help + "EN015.htm", true},
        {"French page with an anchor", "file://" + program.Path + "/DataFR/Aide/FR015.htm#L003",
         true},
        {"missing page, for the engine to report", help + "EN099.htm", true},
        {"pipe", help + "EN016.htm", false},
        {"pipe with an anchor", help + "EN016.htm#L001", false},
        {"pipe with a query", help + "EN016.htm?x=1", false},
        {"pipe, its name encoded", help + "EN%30%316.htm", false},
        {"folder", help + "EN017.htm", false},
        {"the manual folder itself", help, false},
        {"link to a pipe", help + "EN018.htm", false},
        {"link to a page", help + "EN019.htm", true},
        {"file elsewhere", "file:///etc/hostname", false},
        {"file elsewhere, capital scheme", "FILE:///etc/hostname", false},
        {"climbing out of the manual", help + "../../../etc/hostname", false},
        {"climbing out, encoded", help + "%2E%2E/%2E%2E/x.htm", false},
        {"up to the language folder", help + "..", false},
        {"local host named", "file://localhost/etc/hostname", false},
        {"web page", "http://example.org/a.htm", true},
        {"maker's site", std::string(SiteRootEn) + "/manual34/EN015.htm", true},
        {"blank page", "about:blank", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ViewMayLoad(row.Url, program.Path, HomeFolder), row.Expected);
    }
    // The same pipe and page asked for as a new window must get matching verdicts, so that the two
    // functions agree on what belongs to the manual.
    EXPECT_EQ(PlaceForNewWindow(help + "EN016.htm", program.Path, HomeFolder),
              NewWindowPlace::Nowhere);
    EXPECT_EQ(PlaceForNewWindow(help + "EN015.htm", program.Path, HomeFolder),
              NewWindowPlace::View);
}
#endif

// Joining "sorvanta" to the folder given by the callback yields /home/me/sorvanta, and the address
// lies in its DataEN/Help. The test creates no such page, so the match rests on the path alone.
TEST(PlaceForNewWindow, ARelativeProgramFolderCountsFromTheCurrentFolder) {
    EXPECT_EQ(
        PlaceForNewWindow("file:///home/me/sorvanta/DataEN/Help/EN001.htm", "sorvanta", HomeFolder),
        NewWindowPlace::View);
}

} // namespace

namespace {

// PlaceForLink gets no program folder, so it cannot tell a manual page from another local file; a
// file address is placed in the view here, and ViewMayLoad is the function that judges its path.
TEST(PlaceForLink, PagesLoadInTheViewMailGoesToTheMailProgramOtherSchemesNowhere) {
    struct Row {
        const char* Name;
        const char* Url;
        LinkPlace Expected;
    };
    // Schemes are compared without regard to case, as the HTTPS and MAILTO rows show. The contents
    // link must match to its end, so one more character makes it Nowhere, and "http//example.org"
    // has no colon and therefore no scheme to go by.
    const Row rows[] = {
        {"web page", "http://www.example.org/a.htm", LinkPlace::View},
        {"secure web page, scheme in capitals", "HTTPS://www.example.org/", LinkPlace::View},
        {"local page with an anchor", "file:///opt/sorvanta/DataEN/Help/EN015.htm#L003",
         LinkPlace::View},
        {"blank page", "about:blank", LinkPlace::View},
        {"mail address", "mailto:support@example.org?subject=Help", LinkPlace::MailProgram},
        {"mail address in capitals", "MAILTO:support@example.org", LinkPlace::MailProgram},
        {"the viewer's contents link", "sorvhelp:contents", LinkPlace::Contents},
        {"the contents link with more after it", "sorvhelp:contents2", LinkPlace::Nowhere},
        {"file transfer", "ftp://ftp.example.org/", LinkPlace::Nowhere},
        {"telephone", "tel:+33100000000", LinkPlace::Nowhere},
        {"script", "javascript:alert(1)", LinkPlace::Nowhere},
        {"scheme without a colon", "http//example.org", LinkPlace::Nowhere},
        {"empty", "", LinkPlace::Nowhere},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PlaceForLink(row.Url), row.Expected) << row.Name;
    }
}

} // namespace
