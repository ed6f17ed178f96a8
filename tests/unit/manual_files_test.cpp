/*
 * Checks which manual files a viewer may read, using real files, links, a pipe and a device laid
 * out in temporary folders. A fixture builds one program folder and one folder outside it before
 * each test, and the tests then pass paths or file addresses to the check and compare verdicts.
 * One test goes on to read through the file held by the check, after the link has been pointed
 * elsewhere. The last test needs no files and covers the change of scheme between viewer and
 * engine addresses. On Windows the tests are not compiled, as they rely on POSIX links, pipes and
 * descriptors.
 */
#include "common/manual_files.h"

#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ManualFilesTest : public ::testing::Test {
  protected:
    // The files are written before the links, since symlink, mkfifo and mkdir do not create
    // missing parent folders.
    void SetUp() override {
        Program.Write("DataEN/Help/EN015.htm", "<h1>Page</h1>");
        Program.Write("DataFR/Aide/FR015.htm", "<h1>Page</h1>");
        Program.Write("Shared/logo.png", "png");
        Outside.Write("secret.txt", "private");
        // A relative target counts from the folder that holds the link, so two steps up from
        // DataEN/Help is the program folder.
        Link("../../DataFR/Aide/FR015.htm", "DataEN/Help/other-language.htm");
        Link("../../Shared/logo.png", "DataEN/Help/shared.png");
        Link(Outside.File("secret.txt"), "DataEN/Help/EN950.htm");
        Link(Outside.Path, "DataEN/Help/out");
        // This device never runs out of bytes and reports no useful size, so a size limit alone
        // would not stop a read of it.
        Link("/dev/zero", "DataEN/Help/zero.css");
        // symlink does not need its target to exist. gone.htm is never written, so the name is
        // there but leads nowhere, still inside the program folder.
        Link(Program.File("DataEN/Help/gone.htm"), "DataEN/Help/dangling.htm");
        // A plain open for reading blocks on a pipe without a writer, so a check that opened it
        // that way would hang here rather than fail.
        ASSERT_EQ(mkfifo(Program.File("DataEN/Help/pipe.png").c_str(), 0644), 0);
        ASSERT_EQ(mkdir(Program.File("DataEN/Help/folder.htm").c_str(), 0755), 0);
        Program.Write("DataEN/Help/limit.png", "");
        // Growing an empty file sets its exact size without writing the content out. This one sits
        // on the limit and huge.png one byte past it, which pins the limit as inclusive.
        std::filesystem::resize_file(Program.File("DataEN/Help/limit.png"), ManualFileLimit);
        Program.Write("DataEN/Help/huge.png", "");
        std::filesystem::resize_file(Program.File("DataEN/Help/huge.png"), ManualFileLimit + 1);
        // The first part lists the manual folders, here two languages; the second is the program
        // folder, where links found in a manual folder may also lead.
        Manual = {{Program.File("DataFR/Aide"), Program.File("DataEN/Help")}, Program.Path};
    }

    // A failed assertion here returns from this helper only; the calling test goes on, marked as
    // failed.
    void Link(const std::string& target, const std::string& name) const {
        ASSERT_EQ(symlink(target.c_str(), Program.File(name).c_str()), 0) << name;
    }

    TempFolder Program;
    TempFolder Outside;
    ManualFolders Manual;
};

TEST_F(ManualFilesTest, OnlyRegularFilesOfBoundedSizeThatResolveInsideTheManual) {
    struct Row {
        const char* Name;
        std::string Path;
        ManualFileVerdict Expected;
    };
    using enum ManualFileVerdict;
    const std::string help = Program.File("DataEN/Help/");
    // Two places count: the folder a name is in and the place it resolves to. Shared/logo.png is
    // refused when named directly, yet allowed through shared.png, which lies in a manual folder
    // and leads into the program folder. Missing is expected only for names within these bounds:
    // out/none.txt does not exist either, but is Refused because its folder leads outside.
    const Row rows[] = {
        {"page", help + "EN015.htm", Allowed},
        {"missing page", help + "EN099.htm", Missing},
        {"link to the other language's folder", help + "other-language.htm", Allowed},
        {"link to a shared file in the program folder", help + "shared.png", Allowed},
        {"program folder's file named directly", Program.File("Shared/logo.png"), Refused},
        {"link out of the program folder", help + "EN950.htm", Refused},
        {"file through a linked folder outside", help + "out/secret.txt", Refused},
        {"missing file through a linked folder outside", help + "out/none.txt", Refused},
        {"file elsewhere", Outside.File("secret.txt"), Refused},
        {"missing file elsewhere", Outside.File("none.txt"), Refused},
        {"device", "/dev/zero", Refused},
        {"link to a device", help + "zero.css", Refused},
        {"pipe", help + "pipe.png", Refused},
        {"folder", help + "folder.htm", Refused},
        {"the manual folder itself", Program.File("DataEN/Help"), Refused},
        {"file of the size limit", help + "limit.png", Allowed},
        {"file past the size limit", help + "huge.png", Refused},
        {"climbing out with ..", help + "../../Shared/logo.png", Refused},
        {"dot part", help + "./EN015.htm", Refused},
        {"dangling link, for the engine to report missing", help + "dangling.htm", Missing},
        {"relative path", "DataEN/Help/EN015.htm", Refused},
        {"empty", "", Refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const ManualFileCheck check = CheckManualFile(row.Path, Manual);
        EXPECT_EQ(check.Verdict, row.Expected);
        if (check.Verdict == Allowed) {
            EXPECT_EQ(check.Resolved.find(".."), std::string::npos);
            // The temporary folder may itself be reached through a link, so the resolved path may
            // begin with either spelling of it.
            EXPECT_TRUE(
                check.Resolved.starts_with(Program.Path) ||
                check.Resolved.starts_with(std::filesystem::canonical(Program.Path).string()));
        }
    }
}

// The folders may be named through links (a program folder that is a link, an ASCII alias): what
// counts is where they lead.
TEST_F(ManualFilesTest, FoldersNamedThroughLinksCountAsTheFoldersTheyLeadTo) {
    TempFolder links;
    ASSERT_EQ(symlink(Program.Path.c_str(), links.File("program").c_str()), 0);
    const ManualFolders linked{{links.File("program/DataEN/Help")}, links.File("program")};
    EXPECT_EQ(CheckManualFile(links.File("program/DataEN/Help/EN015.htm"), linked).Verdict,
              ManualFileVerdict::Allowed);
    // The reverse case: the folders are given through the link and the file by its real path, so
    // comparing the texts of the paths would not match them.
    EXPECT_EQ(CheckManualFile(Program.File("DataEN/Help/EN015.htm"), linked).Verdict,
              ManualFileVerdict::Allowed);
    EXPECT_EQ(CheckManualFile(links.File("program/DataEN/Help/EN099.htm"), linked).Verdict,
              ManualFileVerdict::Missing);
    EXPECT_EQ(CheckManualFile(links.File("program/DataEN/Help/EN950.htm"), linked).Verdict,
              ManualFileVerdict::Refused);
}

TEST_F(ManualFilesTest, AddressesAreDecodedAndOnlyLocalOnesCount) {
    Program.Write("DataEN/Help/with blank#1.htm", "<h1>Page</h1>");
    // The path starts with a slash, so the address has three slashes and an empty host.
    const std::string help = "file://" + Program.File("DataEN/Help/");
    struct Row {
        const char* Name;
        std::string Url;
        ManualFileVerdict Expected;
    };
    using enum ManualFileVerdict;
    // The query and fragment have to be cut off before decoding: %23 becomes a # that belongs to
    // the name "with blank#1.htm". Rules on the path apply after decoding, as
    // %2E%2E/%2E%2E/Shared/logo.png turns into the same climb that is refused as a plain path.
    // With %00 decoded, a C string would end at EN015.htm, a page that exists, so the whole
    // address is refused.
    const Row rows[] = {
        {"page", help + "EN015.htm", Allowed},
        {"page with a fragment and a query", help + "EN015.htm?x=1#L003", Allowed},
        {"encoded name", help + "with%20blank%231.htm", Allowed},
        {"capital scheme", "FILE://" + Program.File("DataEN/Help/EN015.htm"), Allowed},
        {"local host named", "file://localhost" + Program.File("DataEN/Help/EN015.htm"), Allowed},
        {"other host", "file://example.org" + Program.File("DataEN/Help/EN015.htm"), Refused},
        {"encoded climb", help + "%2E%2E/%2E%2E/Shared/logo.png", Refused},
        {"encoded zero byte", help + "EN015.htm%00.png", Refused},
        {"missing page", help + "EN099.htm", Missing},
        {"link out", help + "EN950.htm", Refused},
        {"web address", "http://example.org/EN015.htm", Refused},
        {"the viewer's own scheme", "sorvhelp-search://results/en?q=a", Refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(CheckManualFileAddress(row.Url, Manual).Verdict, row.Expected);
    }
}

// What the rule checked is what is read: the file held for an allowed name is the one its link
// led to at the check, whatever the link leads to afterwards.
TEST_F(ManualFilesTest, AHeldFileIsTheOneCheckedWhenTheLinkIsSwappedAfterwards) {
    Program.Write("DataEN/Help/inside.png", "inside");
    Link("inside.png", "DataEN/Help/race.png");
    HeldFile held;
    const ManualFileCheck check =
        CheckManualFile(Program.File("DataEN/Help/race.png"), Manual, &held);
    ASSERT_EQ(check.Verdict, ManualFileVerdict::Allowed);
    // This removes the link, not inside.png, and has to come first because symlink fails on a name
    // already taken.
    ASSERT_EQ(unlink(Program.File("DataEN/Help/race.png").c_str()), 0);
    Link(Outside.File("secret.txt"), "DataEN/Help/race.png");
    const int file = static_cast<int>(held.OpenForReading());
    ASSERT_GE(file, 0);
    // The zeroed buffer is longer than either text, so what is read stays terminated. The count
    // alone tells the files apart: "inside" has 6 bytes, "private" 7.
    char text[16] = {};
    EXPECT_EQ(read(file, text, sizeof text), 6);
    EXPECT_STREQ(text, "inside");
    close(file);

    // A name refused holds nothing: the file outside is never opened for reading.
    HeldFile refused;
    EXPECT_EQ(CheckManualFile(Program.File("DataEN/Help/race.png"), Manual, &refused).Verdict,
              ManualFileVerdict::Refused);
    EXPECT_FALSE(refused.Held());
}

TEST(ManualFileAddresses, OnlyFileAddressesChangeScheme) {
    struct Row {
        const char* Name;
        std::string_view Viewer;
        std::string_view Engine;
    };
    // The scheme has to match as a whole and at the start: "filer:" shares its first letters, and
    // the web address has "file:" further on, and both stay as they are. Escapes and anchors pass
    // through untouched.
    const Row rows[] = {
        {"page with anchor", "file:///opt/S/DataEN/Help/EN015.htm#L002",
         "sorvhelp-manual:///opt/S/DataEN/Help/EN015.htm#L002"},
        {"encoded path", "file:///opt/S%20x/a%23b.htm", "sorvhelp-manual:///opt/S%20x/a%23b.htm"},
        {"web address", "http://example.org/file:x", "http://example.org/file:x"},
        {"a scheme that starts like it", "filer:///x", "filer:///x"},
        {"the search's scheme", "sorvhelp-search://results/en?q=a",
         "sorvhelp-search://results/en?q=a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(EngineFileAddress(row.Viewer), row.Engine);
        EXPECT_EQ(ViewerFileAddress(row.Engine), row.Viewer);
    }
    // Capital schemes are matched too but come out in small letters, so they cannot make the round
    // trip the rows above are put through.
    EXPECT_EQ(EngineFileAddress("FILE:///x.htm"), "sorvhelp-manual:///x.htm");
    EXPECT_EQ(ViewerFileAddress("SORVHELP-MANUAL:///x.htm"), "file:///x.htm");
}

} // namespace
#endif
