/*
 * Checks that folders written by WriteSettings into the settings file come back the same through
 * LookUpInstallLocations, and that the file's other content survives. The fixture points
 * XDG_CONFIG_HOME and HOME into a temporary folder, and gtest builds a new fixture for each test,
 * so tests share no settings. Most tests prepare a file, write through the host side, then compare
 * both the values read back and the file's exact bytes. Those bytes fix what the lookup alone
 * cannot show: line order, line ends and lines left untouched.
 */
#include "host/host_channel.h"
#include "settings/settings_store.h"

#include "host_test_support.h"

#include "channel/command_file.h"
#include "settings/install_locations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace sorvhelp::host;

namespace {

using Names = std::vector<std::string>;

const std::string CommandFile(CommandFileName);

// Points the user's configuration at a temporary folder, as the viewer will see it.
class SettingsTest : public ::testing::Test {
  protected:
    std::string SettingsFile() const { return Config.File("MORVELA/Sorvanta 3.4.conf"); }

    // Declared before the two variables because they use its path; members are destroyed in
    // reverse, so the folder also outlasts them.
    TempFolder Config;
    ScopedVariable ConfigHome{"XDG_CONFIG_HOME", Config.Path};
    // A different place from Config.Path, so a test can tell which of the two variables chose the
    // settings file.
    ScopedVariable Home{"HOME", Config.File("home")};
};

TEST_F(SettingsTest, TheViewerReadsBothFoldersBackUnchanged) {
    struct Row {
        const char* Name;
        std::string ProgramDir;
        std::string DataDir;
    };
    // The last row is the longest value accepted: one slash and 498 letters make 499 bytes. The
    // rows share one file, so from the second row on the writer replaces lines instead of adding
    // them, and the exact comparison below would show a leftover.
    const Row rows[] = {
        {"blanks and trailing separator", "/opt/Sorvanta 3.4/", " /home/u/my data /"},
        {"non-ASCII bytes", "/opt/\xc3\xa9l\xc3\xa8ve", "/d/\xff\xfe\x80"},
        {"characters the file treats specially elsewhere", "/p=q#r;s", "[d]=\"x\""},
        {"one byte", "/", "."},
        {"499 bytes", "/" + std::string(498, 'p'), "/" + std::string(498, 'd')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const HostResult result = WriteSettings({row.ProgramDir, row.DataDir});
        ASSERT_TRUE(result.Ok()) << result.Message;
        const InstallLocations read = LookUpInstallLocations();
        EXPECT_EQ(read.ProgramDir, row.ProgramDir);
        EXPECT_EQ(read.DataDir, row.DataDir);
        EXPECT_EQ(Config.Read("MORVELA/Sorvanta 3.4.conf"),
                  "ProgramDir=" + row.ProgramDir + "\nDataDir=" + row.DataDir + "\n");
    }
    // Only the settings file may remain after all those writes; a working file left beside it
    // would show up here.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Config.File("MORVELA"))) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, Names{"Sorvanta 3.4.conf"});
}

TEST_F(SettingsTest, RefusesFoldersTheViewerCouldNotReadBack) {
    const std::string before = "DataDir=/old\n";
    // The old content has no ProgramDir line, so even a write of just the valid half of a refused
    // pair would change the file.
    Config.Write("MORVELA/Sorvanta 3.4.conf", before);
    struct Row {
        const char* Name;
        InstallLocations Locations;
        std::string Message;
    };
    // One slash and 499 letters make 500 bytes, one past the limit. The zero byte row gives its
    // length, 4, because a string built from the bare literal would stop after "/p".
    const Row rows[] = {
        {"500 bytes",
         {"/p", "/" + std::string(499, 'd')},
         "DataDir has 500 bytes; the viewer reads at most 499"},
        {"line feed",
         {"/p\n/q", "/d"},
         "ProgramDir holds a line end or a zero byte, which the settings file cannot keep"},
        {"carriage return",
         {"/p", "/d\r"},
         "DataDir holds a line end or a zero byte, which the settings file cannot keep"},
        {"zero byte",
         {std::string("/p\0q", 4), "/d"},
         "ProgramDir holds a line end or a zero byte, which the settings file cannot keep"},
        {"empty", {"/p", ""}, "DataDir is empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const HostResult result = WriteSettings(row.Locations);
        EXPECT_EQ(result.Outcome, HostOutcome::InvalidFolder);
        EXPECT_EQ(result.Message, row.Message);
        // Checked after every row: a refusal has to come before the file is touched.
        EXPECT_EQ(Config.Read("MORVELA/Sorvanta 3.4.conf"), before);
    }
}

TEST_F(SettingsTest, KeepsOtherLinesAndReplacesTheValuesTheViewerFinds) {
    // Mixes what the writer has to tell apart: a commented key, keys in other cases, both kinds of
    // line end, a duplicate key and a last line without a line end.
    Config.Write("MORVELA/Sorvanta 3.4.conf", "[General]\n"
                                              "#DataDir=/commented\n"
                                              "Language=fr\r\n"
                                              "datadir=/old\r\n"
                                              "ProgramDir=/old-program\n"
                                              "DATADIR=/duplicate\n"
                                              "Last=1");
    ASSERT_TRUE(WriteSettings({"/new-program", "/new data"}).Ok());
    // The first match in any case is rewritten in place with the standard spelling and keeps its
    // own line end, so "datadir=/old" with CR LF becomes "DataDir=/new data" with CR LF. The later
    // DATADIR line is dropped, and "Last=1" gains no line end.
    EXPECT_EQ(Config.Read("MORVELA/Sorvanta 3.4.conf"), "[General]\n"
                                                        "#DataDir=/commented\n"
                                                        "Language=fr\r\n"
                                                        "DataDir=/new data\r\n"
                                                        "ProgramDir=/new-program\n"
                                                        "Last=1");
    const InstallLocations read = LookUpInstallLocations();
    EXPECT_EQ(read.ProgramDir, "/new-program");
    EXPECT_EQ(read.DataDir, "/new data");
}

// A file with a zero byte or a line over a megabyte before the values is repaired: its other lines
// stay, and the values written are the ones the viewer reads.
TEST_F(SettingsTest, RepairsAFileWithAZeroByteOrAnOverlongLine) {
    using namespace std::string_literals;
    // 3 << 20 is 3145728 letters, so the line is three times the megabyte named in the rows.
    const std::string longLine = std::string(3 << 20, 'x') + "\n";
    struct Row {
        const char* Name;
        std::string Before;
        std::string Kept;
    };
    // The s suffix keeps the bytes after a zero; a plain literal would end at the first one. Kept
    // is the part that must survive: a zero byte on another line stays, while one inside an old
    // value goes with that value.
    const Row rows[] = {
        {"zero byte in a value", "DataDir=/old\0junk\nLanguage=fr\n"s, "Language=fr\n"},
        {"zero byte on a line of its own", "\0\0\nDataDir=/old\n"s, "\0\0\n"s},
        {"line over a megabyte", longLine + "DataDir=/old\n", longLine},
        {"value over a megabyte", "ProgramDir=" + longLine + "Language=fr\n", "Language=fr\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Config.Write("MORVELA/Sorvanta 3.4.conf", row.Before);
        const HostResult result = WriteSettings({"/p", "/d"});
        ASSERT_TRUE(result.Ok()) << result.Message;
        const InstallLocations read = LookUpInstallLocations();
        EXPECT_EQ(read.ProgramDir, "/p");
        EXPECT_EQ(read.DataDir, "/d");
        const std::string after = Config.Read("MORVELA/Sorvanta 3.4.conf");
        EXPECT_NE(after.find(row.Kept), std::string::npos);
        // The old folder must be gone altogether, not just overruled by a newer line.
        EXPECT_EQ(after.find("/old"), std::string::npos);
    }
}

TEST_F(SettingsTest, AppendsMissingValuesOnANewLine) {
    // The last line has no line end, so the writer must add one first; otherwise the result would
    // run together as "Other=1ProgramDir=/p".
    Config.Write("MORVELA/Sorvanta 3.4.conf", "Other=1");
    ASSERT_TRUE(WriteSettings({"/p", "/d"}).Ok());
    EXPECT_EQ(Config.Read("MORVELA/Sorvanta 3.4.conf"), "Other=1\nProgramDir=/p\nDataDir=/d\n");
}

TEST_F(SettingsTest, CreatesMissingFolders) {
    // Overrides the fixture's variable for this test with a path whose folders a and b have not
    // been made, so the writer has to create them as well as MORVELA.
    ScopedVariable nested("XDG_CONFIG_HOME", Config.File("a/b"));
    ASSERT_TRUE(WriteSettings({"/p", "/d"}).Ok());
    EXPECT_EQ(Config.Read("a/b/MORVELA/Sorvanta 3.4.conf"), "ProgramDir=/p\nDataDir=/d\n");
    EXPECT_EQ(LookUpInstallLocations().DataDir, "/d");
}

TEST_F(SettingsTest, FallsBackToHomeLikeTheViewer) {
    ScopedVariable empty("XDG_CONFIG_HOME", "");
    // Under HOME the path gains a .config folder, which it lacks under XDG_CONFIG_HOME.
    EXPECT_EQ(UserSettingsFile(), Config.File("home/.config/MORVELA/Sorvanta 3.4.conf"));
    ASSERT_TRUE(WriteSettings({"/p", "/d"}).Ok());
    EXPECT_EQ(LookUpInstallLocations().ProgramDir, "/p");
}

TEST_F(SettingsTest, KeepsTheModeAndALinkedFile) {
    Config.Write("elsewhere/settings.conf", "ProgramDir=/old\n");
    chmod(Config.File("elsewhere/settings.conf").c_str(), 0640);
    std::filesystem::create_directories(Config.File("MORVELA"));
    // The settings path is a link to a file in another folder. A writer that renamed a new file
    // over this path would replace the link and leave the target unchanged; the checks below rule
    // out both.
    std::filesystem::create_symlink(Config.File("elsewhere/settings.conf"), SettingsFile());
    ASSERT_TRUE(WriteSettings({"/p", "/d"}).Ok());
    EXPECT_TRUE(std::filesystem::is_symlink(SettingsFile()));
    EXPECT_EQ(Config.Read("elsewhere/settings.conf"), "ProgramDir=/p\nDataDir=/d\n");
    struct stat info {};
    ASSERT_EQ(stat(Config.File("elsewhere/settings.conf").c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission bits, including set-id and
    // sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SettingsTest, ReportsWhereNoSettingsCanBeWritten) {
    {
        // Both variables are removed only within this block, so the second half of the test has
        // its settings folder again.
        ScopedVariable noConfig("XDG_CONFIG_HOME", std::nullopt);
        ScopedVariable noHome("HOME", std::nullopt);
        const HostResult result = WriteSettings({"/p", "/d"});
        EXPECT_EQ(result.Outcome, HostOutcome::NoConfigFolder);
        EXPECT_EQ(result.Message,
                  "neither XDG_CONFIG_HOME nor HOME is set, so there is no settings folder");
        EXPECT_EQ(UserSettingsFile(), "");
    }
    // A plain file with the folder's name makes creating the folder fail, whatever rights the test
    // runs with.
    Config.Write("MORVELA", "a file where the folder belongs");
    const HostResult result = WriteSettings({"/p", "/d"});
    EXPECT_EQ(result.Outcome, HostOutcome::WriteFailed);
    // rfind from position 0 matches only at the start, which leaves the rest of the message
    // unchecked.
    EXPECT_EQ(result.Message.rfind("cannot create the folder " + Config.File("MORVELA"), 0), 0u)
        << result.Message;
    EXPECT_EQ(Config.Read("MORVELA"), "a file where the folder belongs");
}

TEST_F(SettingsTest, StatusShowsWhatTheViewerWouldFind) {
    TempFolder data;
    // Before any write the status already names the file that would be used, with no folder found.
    EXPECT_EQ(ReadStatus().SettingsFile, SettingsFile());
    EXPECT_EQ(ReadStatus().Locations.DataDir, "");
    EXPECT_FALSE(ReadStatus().MarkerPresent);

    ASSERT_TRUE(WriteSettings({"/p", data.Path}).Ok());
    struct Row {
        const char* Name;
        bool Marker;
        bool Pending;
    };
    // Marker and command file are separate facts, so all four combinations are tried, including a
    // command left while no viewer runs.
    const Row rows[] = {
        {"idle", false, false},
        {"running", true, false},
        {"running with a command", true, true},
        {"command waiting for a start", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Clears what the row before left. remove only returns false for a missing file, so the
        // first row passes here too.
        std::filesystem::remove(data.File("HelpRunning.dat"));
        std::filesystem::remove(data.File(CommandFile));
        if (row.Marker) {
            data.Write("HelpRunning.dat", "");
        }
        if (row.Pending) {
            data.Write(CommandFile, "2");
        }
        const ViewerStatus status = ReadStatus();
        EXPECT_EQ(status.Locations.ProgramDir, "/p");
        EXPECT_EQ(status.Locations.DataDir, data.Path);
        EXPECT_EQ(status.MarkerPresent, row.Marker);
        EXPECT_EQ(PresenceMarkerExists(data.Path), row.Marker);
        EXPECT_EQ(status.CommandPending, row.Pending);
    }
}

} // namespace
