/*
 * Checks how a language flag, a page number and an anchor become the address of a help page. The
 * flag selects a language profile, a probe page on disk decides between the installed and the
 * online manual, and the address is then put together from the profile, the program folder and the
 * padded numbers. The tests take these steps one by one and then together through
 * ResolvePageDisplay, which looks at the disk again on each call. The last test covers the choice
 * of contents page from flag bits.
 */
#include "display/page_address.h"

#include "common/file_names.h"
#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string Fr(std::string_view path) {
    return std::string(SiteRootFr).append(path);
}
std::string En(std::string_view path) {
    return std::string(SiteRootEn).append(path);
}
std::string Secure(std::string_view path) {
    return std::string(SecureSiteRoot).append(path);
}
// A local name written with '/', as this platform writes it.
std::string Native(std::string path) {
    // Changes nothing where the separator is already '/'.
    std::replace(path.begin(), path.end(), '/', PathSeparator);
    return path;
}

TEST(ProfileFor, OnlyOneSelectsFrench) {
    // Comparing addresses shows that the shared profile itself is returned, not a copy. Callers
    // may keep a pointer to it, as PageDisplay does.
    EXPECT_EQ(&ProfileFor(1), &FrenchProfile);
    EXPECT_EQ(&ProfileFor(0), &EnglishProfile);
    EXPECT_EQ(&ProfileFor(2), &EnglishProfile);
    EXPECT_EQ(&ProfileFor(-1), &EnglishProfile);
    EXPECT_EQ(&ProfileFor(7), &EnglishProfile);
}

TEST(ProfileFor, CaptionsAreWindows1252Bytes) {
    // The literal is split because a hex escape takes in every hex digit that follows: 'c' and 'd'
    // would be read as part of \xE9. The 'r' after \xE8 below is no hex digit, so that caption
    // needs no split.
    EXPECT_EQ(FrenchProfile.BackCaption, "Pr\xE9"
                                         "c\xE9"
                                         "dent");
    EXPECT_EQ(FrenchProfile.ContentsCaption, "Table des mati\xE8res");
    EXPECT_EQ(FrenchProfile.WindowCaption, "Aide Sorvanta");
    EXPECT_EQ(EnglishProfile.WindowCaption, "Sorvanta Help");
    EXPECT_EQ(EnglishProfile.ContentsCaption, "Table of Contents");
}

TEST(ZeroPadded3, FormatsLikePrintf) {
    struct Row {
        int Value;
        const char* Expected;
    };
    // As with %03d, the minus sign counts towards the width of three: -6 gives "-06", and -100 is
    // already longer and stays whole.
    const Row rows[] = {{0, "000"},     {1, "001"},        {15, "015"}, {999, "999"},
                        {1000, "1000"}, {32767, "32767"},  {-6, "-06"}, {-7, "-07"},
                        {-100, "-100"}, {-32768, "-32768"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Value);
        EXPECT_EQ(ZeroPadded3(row.Value), row.Expected);
    }
}

// Page and Anchor are 16 bits wide, so the rows can include both ends of the page range. An Anchor
// of 0 stands for no anchor.
struct AddressRow {
    const char* Name;
    const LanguageProfile* Profile;
    bool Installed;
    std::int16_t Page;
    std::int16_t Anchor;
    std::string Expected;
};

TEST(PageAddress, BuildsEveryKindOfAddress) {
    const std::string dir = "/opt/sorvanta";
    // Page 0 is the glossary and -1 to -5 are pages of the web sites, whose addresses ignore
    // Installed. From -6 down the numbers are manual pages again, so -6 gives FR-06.htm. Any
    // anchor but 0 is added, even a negative one: -7 becomes "#L-07".
    const AddressRow rows[] = {
        {"installed French page with anchor", &FrenchProfile, true, 15, 3,
         dir + Native("/DataFR/Aide/FR015.htm#L003")},
        {"online English page", &EnglishProfile, false, 15, 0, En("/manual34/EN015.htm")},
        {"online French page", &FrenchProfile, false, 15, 0, Fr("/manuel34/FR015.htm")},
        {"online French glossary", &FrenchProfile, false, 0, 0, Fr("/manuel34/glossaire.htm")},
        {"installed English glossary", &EnglishProfile, true, 0, 0,
         dir + Native("/DataEN/Help/glossary.htm")},
        {"English purchase page", &EnglishProfile, true, -3, 0, Secure("/achetermajen.php")},
        {"French purchase page", &FrenchProfile, false, -3, 0, Secure("/achetermajfr.php")},
        {"French home page with anchor", &FrenchProfile, true, -1, 2, Fr("#L002")},
        {"English home page", &EnglishProfile, false, -1, 0, En("")},
        {"French clients 2", &FrenchProfile, true, -2, 0, Fr("/clients2.htm")},
        {"English clients 1", &EnglishProfile, false, -4, 0, En("/clients1.htm")},
        {"videos with anchor", &EnglishProfile, false, -5, 5, En("/videos.htm#L005")},
        {"French videos", &FrenchProfile, false, -5, 0, Fr("/videos.htm")},
        {"page -6 is a manual page", &FrenchProfile, false, -6, 0, Fr("/manuel34/FR-06.htm")},
        {"four-digit page", &FrenchProfile, true, 1000, 0, dir + Native("/DataFR/Aide/FR1000.htm")},
        {"lowest page", &EnglishProfile, false, -32768, 0, En("/manual34/EN-32768.htm")},
        {"highest page", &EnglishProfile, false, 32767, 0, En("/manual34/EN32767.htm")},
        {"negative anchor", &EnglishProfile, false, 1, -7, En("/manual34/EN001.htm#L-07")},
        {"glossary with anchor", &FrenchProfile, true, 0, 12,
         dir + Native("/DataFR/Aide/glossaire.htm#L012")},
    };
    for (const AddressRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(PageAddress(*row.Profile, dir, row.Installed, row.Page, row.Anchor),
                  row.Expected);
    }
}

TEST(PageAddress, FolderIsJoinedAsStored) {
    // An empty folder leaves a path from the root, and a trailing '/' is kept, so "/opt/s/" leads
    // to "/opt/s//DataFR/Aide/FR007.htm" on POSIX.
    EXPECT_EQ(PageAddress(FrenchProfile, "", true, 7, 0), Native("/DataFR/Aide/FR007.htm"));
    EXPECT_EQ(PageAddress(FrenchProfile, "/opt/s/", true, 7, 0),
              "/opt/s/" + Native("/DataFR/Aide/FR007.htm"));
}

TEST(ResolvePageDisplay, ProbesTheInstalledManualOnEveryCall) {
    TempFolder program;
    // FR500.htm is the probe page. FR015.htm is never written, yet its local address is expected
    // below, because only the probe is looked for.
    program.Write("DataFR/Aide/FR500.htm", "");

    PageDisplay installed = ResolvePageDisplay(1, program.Path, 15, 0);
    EXPECT_EQ(installed.Profile, &FrenchProfile);
    EXPECT_EQ(installed.Address, program.File("DataFR/Aide/FR015.htm"));

    // Only the probe page counts, and only for its own language.
    EXPECT_EQ(ResolvePageDisplay(2, program.Path, 15, 0).Address, En("/manual34/EN015.htm"));

    // With the probe gone, the same call has to give the online address, so a remembered answer
    // would fail here.
    std::filesystem::remove(program.File("DataFR/Aide/FR500.htm"));
    EXPECT_EQ(ResolvePageDisplay(1, program.Path, 15, 0).Address, Fr("/manuel34/FR015.htm"));
}

#ifndef _WIN32
// Only a regular file counts as the probe page. A pipe is never opened: with a writer waiting on
// it, an open would succeed (and without one it would block the window for good).
TEST(ManualInstalled, OnlyARegularProbePageCountsAndAPipeIsNeverOpened) {
    TempFolder program;
    program.Write("DataEN/Help/page.htm", "");
    const std::string probe = program.File("DataEN/Help/EN500.htm");
    // The folder and another page are there, but without the probe page the manual does not count
    // as installed.
    EXPECT_FALSE(ManualInstalled(EnglishProfile, program.Path));

    ASSERT_EQ(symlink("page.htm", probe.c_str()), 0);
    EXPECT_TRUE(ManualInstalled(EnglishProfile, program.Path));
    // Removes the link only; page.htm stays.
    std::filesystem::remove(probe);

    ASSERT_EQ(mkdir(probe.c_str(), 0755), 0);
    EXPECT_FALSE(ManualInstalled(EnglishProfile, program.Path));
    std::filesystem::remove(probe);

    ASSERT_EQ(mkfifo(probe.c_str(), 0644), 0);
    // Opening a pipe for writing blocks until a reader appears, so this has to wait in a thread of
    // its own.
    std::thread writer([&] { close(open(probe.c_str(), O_WRONLY | O_CLOEXEC)); });
    // This must not become an ASSERT: returning early would destroy a thread that was not joined,
    // and that ends the whole process.
    EXPECT_FALSE(ManualInstalled(EnglishProfile, program.Path));
    // Lets the writer go, whoever opened the pipe.
    const int reader = open(probe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    // Closed only after the join, so the writer finds a reader however late its thread gets to
    // run.
    close(reader);
}
#endif

TEST(ResolvePageDisplay, EmptyProgramFolderProbesTheRootAndFallsBackOnline) {
    // An empty program folder makes the probe path start at the root of the disk, which the test
    // cannot set up itself. A manual there would give a local address.
    if (std::filesystem::exists(Native("/DataEN/Help/EN500.htm"))) {
        GTEST_SKIP() << "this machine has a manual in the root folder";
    }
    EXPECT_EQ(ResolvePageDisplay(0, "", 4, 0).Address, En("/manual34/EN004.htm"));
}

TEST(ContentsPageFor, BitTwoWinsOverBitFour) {
    struct Row {
        std::uint16_t Flags;
        std::int16_t Page;
    };
    // Only the bits of value 2 and 4 matter. 6 has both and gives page 1, 0xFFFB lacks only the 4
    // and also gives 1, and 0xFFF9 lacks both and falls back to page 3.
    const Row rows[] = {{0, 3}, {1, 3},      {2, 1},      {4, 2},     {6, 1},
                        {8, 3}, {0xFFFF, 1}, {0xFFFB, 1}, {0xFFF9, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Flags);
        EXPECT_EQ(ContentsPageFor(row.Flags), row.Page);
    }
}

} // namespace
