/*
 * Pins how an address becomes the text handed to a browser. BrowserUrlFor leaves web addresses
 * alone and turns local paths into percent-encoded file URIs, calling a folder function when a
 * path needs a base. EngineLoadableAddress, tested outside Windows, swaps a folder whose name is
 * not UTF-8 for an alias that is. The local path test exists twice, as the Windows rows hold ANSI
 * text to convert and the others hold bytes to encode as they come.
 */
#include "browsing/engine_address.h"

#include "common/text.h"

#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The folder is captured by value, so the function stays usable after the argument is gone.
std::function<std::string()> At(std::string folder) {
    return [folder] { return folder; };
}

TEST(BrowserUrlFor, WebAddressesGoAsTheyStand) {
    EXPECT_EQ(BrowserUrlFor("http://www.example.fr/manuel34/FR015.htm#L003", At("/cwd")),
              "http://www.example.fr/manuel34/FR015.htm#L003");
    EXPECT_EQ(BrowserUrlFor("https://www.example.fr/achetermajen.php", At("/cwd")),
              "https://www.example.fr/achetermajen.php");
    // A scheme in capitals counts as a web address too, and keeps its capitals.
    EXPECT_EQ(BrowserUrlFor("HTTP://www.example.fr#L002", At("/cwd")),
              "HTTP://www.example.fr#L002");
}

struct LocalRow {
    const char* Name;
    const char* Address;
    const char* Expected;
};

#ifdef _WIN32

// The address and the current folder in the ANSI code page.
TEST(BrowserUrlFor, LocalPathsBecomeEncodedFileUris) {
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the expectations are written for the ANSI code page 1252";
    }
    // Only an anchor at the very end stays the fragment: in a#L12\b%20 the hash becomes %23 and
    // the percent sign %25. Byte E9 is é in code page 1252, so it comes out as its two UTF-8
    // bytes, %C3%A9.
    const LocalRow rows[] = {
        {"plain", "C:\\s\\DataFR\\Aide\\FR015.htm", "file:///C:/s/DataFR/Aide/FR015.htm"},
        {"anchor stays the fragment", "C:\\s\\DataFR\\Aide\\FR015.htm#L003",
         "file:///C:/s/DataFR/Aide/FR015.htm#L003"},
        {"blank, hash and percent", "C:\\my help\\a#L12\\b%20\\FR001.htm#L001",
         "file:///C:/my%20help/a%23L12/b%2520/FR001.htm#L001"},
        {"ANSI text as UTF-8", "C:\\Partitions \xE9t\xE9\\FR001.htm",
         "file:///C:/Partitions%20%C3%A9t%C3%A9/FR001.htm"},
        {"relative path", "prog\\DataEN\\Help\\EN004.htm",
         "file:///D:/Users/Ren%C3%A9/prog/DataEN/Help/EN004.htm"},
        {"one leading separator takes the current drive", "\\DataEN\\Help\\EN015.htm",
         "file:///D:/DataEN/Help/EN015.htm"},
        {"doubled separator kept", "C:\\s\\\\DataFR\\Aide\\FR015.htm",
         "file:///C:/s//DataFR/Aide/FR015.htm"},
    };
    for (const LocalRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(BrowserUrlFor(row.Address, At("D:\\Users\\Ren\xE9")), row.Expected);
    }
}

#else

TEST(BrowserUrlFor, LocalPathsBecomeEncodedFileUris) {
    // Bytes are encoded one by one without conversion: C3 A9 gives %C3%A9, and a lone E9 gives
    // %E9. The name x#L5 at the end of a path reads as an anchor, so its hash stays.
    const LocalRow rows[] = {
        {"plain", "/opt/s/DataFR/Aide/FR015.htm", "file:///opt/s/DataFR/Aide/FR015.htm"},
        {"anchor stays the fragment", "/opt/s/DataFR/Aide/FR015.htm#L003",
         "file:///opt/s/DataFR/Aide/FR015.htm#L003"},
        {"negative anchor", "/m/EN001.htm#L-07", "file:///m/EN001.htm#L-07"},
        {"blank", "/opt/my help/FR001.htm", "file:///opt/my%20help/FR001.htm"},
        {"hash and percent in a folder", "/opt/a#L12/b%20/FR001.htm#L001",
         "file:///opt/a%23L12/b%2520/FR001.htm#L001"},
        {"folder ending like an anchor", "/opt/x#L5", "file:///opt/x#L5"},
        {"non-ASCII bytes", "/opt/Partitions \xC3\xA9t\xE9/FR001.htm",
         "file:///opt/Partitions%20%C3%A9t%E9/FR001.htm"},
        {"relative path", "prog/DataEN/Help/EN004.htm",
         "file:///home/u/prog/DataEN/Help/EN004.htm"},
        {"doubled separator kept", "/opt/s//DataFR/Aide/FR015.htm",
         "file:///opt/s//DataFR/Aide/FR015.htm"},
    };
    for (const LocalRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(BrowserUrlFor(row.Address, At("/home/u")), row.Expected);
    }
}

TEST(BrowserUrlFor, AbsoluteAddressesNeverAskForTheWorkingFolder) {
    int asked = 0;
    auto folder = [&asked] {
        ++asked;
        return std::string("/cwd");
    };
    EXPECT_EQ(BrowserUrlFor("/opt/caf\xE9/FR015.htm#L002", folder),
              "file:///opt/caf%E9/FR015.htm#L002");
    EXPECT_EQ(BrowserUrlFor("http://www.example.fr/", folder), "http://www.example.fr/");
    // The count shows that neither the absolute path nor the web address called the function; the
    // relative one below calls it once.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(BrowserUrlFor("relative.htm", folder), "file:///cwd/relative.htm");
    EXPECT_EQ(asked, 1);
}

TEST(EngineLoadableAddress, ReachesANonUtf8FolderThroughAnAsciiAlias) {
    TempFolder root;
    const std::string folder = root.File("caf\xE9");
    root.Write("caf\xE9/FR015.htm", "page");
    const std::string address = EngineLoadableAddress(folder + "/FR015.htm#L002");
    // This must hold before the suffix is cut off below: with a shorter address the unsigned
    // subtraction would wrap.
    ASSERT_TRUE(address.ends_with("/FR015.htm#L002")) << address;
    const std::string alias = address.substr(0, address.size() - std::strlen("/FR015.htm#L002"));
    EXPECT_TRUE(IsUtf8(alias)) << alias;
    EXPECT_TRUE(std::filesystem::equivalent(alias, folder));
    // FR016.htm was not written, yet it gets the same alias: the alias stands for the folder, not
    // for the file.
    EXPECT_EQ(EngineLoadableAddress(folder + "/FR016.htm"), alias + "/FR016.htm");
}

TEST(EngineLoadableAddress, LeavesOtherAddressesAsTheyStand) {
    // In turn: a folder already in UTF-8, a web address, a relative path, and a folder that does
    // not exist.
    for (const char* address : {"/opt/caf\xC3\xA9/FR015.htm", "http://www.example.fr/caf\xE9/",
                                "relative\xE9/FR015.htm", "/missing-caf\xE9/FR015.htm"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(EngineLoadableAddress(address), address);
    }
}

#endif

} // namespace
