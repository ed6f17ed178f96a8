/*
 * Runs the sorvhelpctl program as a child process against the user's real registry key and checks
 * its exit code, its output, the stored folders and what is left in the data folder. A test plants
 * the key with WriteKey where it needs one, calls RunTool, and can read the key back through
 * Folders, which uses LookUpInstallLocations. The tests share one key of the account, so they must
 * run one after another: two at once would overwrite each other's values and could save a test's
 * key as the user's.
 */
#include "host/host_channel.h"

#include "host_test_support.h"

#include "settings/install_locations.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Names = std::vector<std::string>;

constexpr const char* ViewerKey = "Software\\MORVELA\\Sorvanta 3.4";

// The tool runs in a process of its own, which a redirection of this process's registry does not
// reach: each test works on the user's own key, saved before and put back after.
class SorvhelpctlWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reading comes before deleting, or there would be nothing to put back. Saved stays empty
        // when the user has no key, and TearDown then leaves none behind.
        Saved = Folders();
        RegDeleteTreeA(HKEY_CURRENT_USER, ViewerKey);
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, ViewerKey);
        if (Saved) {
            WriteKey(Saved->ProgramDir, Saved->DataDir);
        }
    }

    // Both values as the viewer reads them; nothing when the key is missing.
    static std::optional<InstallLocations> Folders() {
        // The open is a probe for the key's presence, and its handle is closed before the lookup.
        // A test can thus tell a missing key from one whose values are empty.
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, ViewerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        RegCloseKey(key);
        return LookUpInstallLocations();
    }

    static void WriteKey(const std::string& programDir, const std::string& dataDir) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ViewerKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const auto& [name, value] :
             {std::pair{"ProgramDir", &programDir}, std::pair{"DataDir", &dataDir}}) {
            // The size of REG_SZ data includes the ending null: C:\p goes in as 5 bytes, and an
            // empty string as 1 byte, which leaves the value present but empty.
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                           static_cast<DWORD>(value->size() + 1));
        }
        RegCloseKey(key);
    }

    // The tool writes text lines as a Windows console program does, ended by CR LF; they are
    // compared as lines.
    ProgramRun RunTool(std::vector<std::string> arguments) {
        // SORVHELP_VIEWER is set to a file that the fixture does not create, which keeps the tool
        // from picking an installed viewer.
        arguments.insert(arguments.begin(), SORVHELPCTL_PATH);
        ProgramRun run =
            RunProgram(arguments, {{"SORVHELP_VIEWER", Tools.File("no-viewer.exe")}}, 20s);
        for (std::string* text : {&run.Out, &run.Err}) {
            // Erasing the CR leaves the LF at the same index, from which the search goes on. A CR
            // without an LF stays and makes the comparison fail.
            for (std::size_t end = text->find("\r\n"); end != std::string::npos;
                 end = text->find("\r\n", end)) {
                text->erase(end, 1);
            }
        }
        return run;
    }

    std::optional<InstallLocations> Saved;
    TempFolder Data;
    TempFolder Tools;
};

TEST_F(SorvhelpctlWindowsTest, SetupWritesTheKeyInTheViewersCodePage) {
    struct Row {
        const char* Name;
        std::string ProgramDir; // as given, in UTF-8
        std::string DataDir;
        std::string ReadProgramDir; // as the viewer reads it, in Windows-1252
        std::string ReadDataDir;
    };
    // Relative folders are made absolute from the tool's current folder, this test's.
    const std::string here = std::filesystem::current_path().string();
    // UTF-8 goes in and one byte per letter comes out: C3 A9 becomes E9, C3 A8 becomes E8, and the
    // three bytes E2 82 AC become 80. In the last row --data-dir follows --program-dir and so is
    // its value, not an option.
    const Row rows[] = {
        {"blanks and trailing separators", "C:\\Program Files\\Sorvanta 3.4\\",
         Data.Path + "\\my data\\", "C:\\Program Files\\Sorvanta 3.4\\", Data.Path + "\\my data\\"},
        {"letters of the code page", "C:\\\xC3\xA9l\xC3\xA8ve", Data.Path + "\\\xE2\x82\xAC",
         "C:\\\xE9l\xE8ve", Data.Path + "\\\x80"},
        {"a value starting like an option, made absolute", "--data-dir", Data.Path,
         here + "\\--data-dir", Data.Path},
    };
    // The key is not cleared between rows, so the later ones also show that setup replaces values
    // already there.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const ProgramRun run =
            RunTool({"setup", "--program-dir", row.ProgramDir, "--data-dir", row.DataDir});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        // None of these program folders holds a manual: the settings are written with a warning.
        EXPECT_TRUE(run.Err.starts_with("sorvhelpctl: warning: the program folder ")) << run.Err;
        EXPECT_NE(run.Err.find(" holds the manual in neither language "), std::string::npos);
        const std::optional<InstallLocations> read = Folders();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->ProgramDir, row.ReadProgramDir);
        EXPECT_EQ(read->DataDir, row.ReadDataDir);
    }
}

TEST_F(SorvhelpctlWindowsTest, SetupRefusesAFolderTheCodePageLacksAndKeepsTheKey) {
    WriteKey("C:\\p", "C:\\d");
    // Of these letters the code page has C3 B3 but neither C5 81 nor C5 BA. The literal is split
    // before the d because a hex escape takes in every hex digit that follows. The new program
    // folder could be stored, yet both old values are expected back: a refusal writes neither.
    const ProgramRun run = RunTool({"setup", "--program-dir", "C:\\p2", "--data-dir",
                                    "C:\\\xC5\x81\xC3\xB3"
                                    "d\xC5\xBA"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "sorvhelpctl: DataDir C:\\\xC5\x81\xC3\xB3"
                       "d\xC5\xBA holds a character that the viewer's code page (1252) lacks, "
                       "so the viewer could not name it\n");
    const std::optional<InstallLocations> read = Folders();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ProgramDir, "C:\\p");
    EXPECT_EQ(read->DataDir, "C:\\d");
}

TEST_F(SorvhelpctlWindowsTest, ShowAndCloseWriteTheCommandTheViewerTakes) {
    WriteKey("C:\\p", Data.Path);
    struct Row {
        std::vector<std::string> Arguments;
        std::string Command;
    };
    // The first number is 1 for show and 2 for close; a show goes on with language, page, anchor
    // and flags. Left out, the language is 2 and the anchor and flags are 0.
    const Row rows[] = {
        {{"show", "--page", "15", "--anchor", "3"}, "1 2 15 3 0"},
        {{"show", "--page=0", "--lang", "fr", "--flags", "40000"}, "1 1 0 0 40000"},
        {{"close"}, "2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Command);
        FakeViewer viewer(Data.Path);
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(viewer.Taken(), Names{row.Command});
        EXPECT_EQ(Data.Names(), Names{".HelpViewer.lock"});
    }
}

TEST_F(SorvhelpctlWindowsTest, FailuresNameTheRegistryKey) {
    const std::string key = "HKEY_CURRENT_USER\\Software\\MORVELA\\Sorvanta 3.4";
    struct Row {
        const char* Name;
        std::optional<std::pair<std::string, std::string>> Folders;
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const Row rows[] = {
        {"no key",
         std::nullopt,
         {"close"},
         "there is no registry key " + key + "; run 'sorvhelpctl setup' first"},
        {"no data folder in the key",
         std::pair{std::string("C:\\p"), std::string()},
         {"close"},
         "no readable DataDir is set in " + key + "; run 'sorvhelpctl setup' first"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Makes a row independent of the one before it: "no key" needs the key absent.
        RegDeleteTreeA(HKEY_CURRENT_USER, ViewerKey);
        if (row.Folders) {
            WriteKey(row.Folders->first, row.Folders->second);
        }
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "sorvhelpctl: " + row.Message + "\n");
        EXPECT_EQ(Data.Names(), Names{});
    }
}

TEST_F(SorvhelpctlWindowsTest, NoViewerIsAnsweredAtOnce) {
    WriteKey("C:\\p", Data.Path);
    const std::string nothingSent = "no viewer runs (no HelpRunning.dat), so nothing was sent";
    struct Row {
        std::vector<std::string> Arguments;
        int ExitCode;
        std::string Out;
        std::string Err;
    };
    // Without a viewer a close succeeds, with its note on standard output; a show fails, with the
    // note and a hint on standard error.
    const Row rows[] = {
        {{"close"}, 0, "sorvhelpctl: " + nothingSent + "\n", ""},
        {{"show", "--page", "2"},
         1,
         "",
         "sorvhelpctl: " + nothingSent + "; add --start to start one\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Arguments[0]);
        // The 3 s allowed below are less than the default timeout, so a tool that waited its
        // timeout out for a viewer would fail.
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = RunTool(row.Arguments);
        // Wine starts a process slowly; the default timeout is 5 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_EQ(run.ExitCode, row.ExitCode);
        EXPECT_EQ(run.Out, row.Out);
        EXPECT_EQ(run.Err, row.Err);
        EXPECT_EQ(Data.Names(), Names{});
    }
}

TEST_F(SorvhelpctlWindowsTest, StatusNamesTheRegistryKey) {
    WriteKey("C:\\p", Data.Path);
    const ProgramRun run = RunTool({"status"});
    // No viewer runs.
    EXPECT_EQ(run.ExitCode, 3);
    // The key must be on the first line, so the output is cut after its first LF. Without an LF,
    // find gives npos, npos + 1 wraps to 0, and the empty piece fails the comparison.
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n') + 1),
              "Settings key: HKEY_CURRENT_USER\\Software\\MORVELA\\Sorvanta 3.4\n");
    EXPECT_NE(run.Out.find("DataDir: " + Data.Path + "\n"), std::string::npos) << run.Out;
}

} // namespace
