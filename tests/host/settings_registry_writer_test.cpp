/*
 * Checks on Windows that folders written by WriteSettings into the registry come back the same
 * through LookUpInstallLocations, and that names outside the ANSI code page are reported. The
 * fixture's tests work under a scratch key, and Stored reads raw values there, so type and bytes
 * are checked apart from the viewer's lookup. The last test needs no registry: it converts UTF-8
 * folder names with FolderForViewer and compares the bytes.
 */
#include "host/host_channel.h"

#include "settings/install_locations.h"

#include "support/scratch_registry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace sorvhelp::host;

namespace {

// The writer and the viewer's lookup both use the scratch key.
class RegistryWriterTest : public ScratchRegistryTest {
  protected:
    // The type and data of a value of the viewer's key; type 0 when it is missing.
    std::pair<DWORD, std::string> Stored(const char* name) {
        // Room for the longest value these tests store, 499 bytes and a zero.
        char data[1024];
        DWORD size = sizeof data;
        DWORD type = 0;
        // Accepts every type and leaves variables unexpanded, so the stored type and text are seen
        // as they are. The size includes a string's closing zero, which is why the expected values
        // carry one.
        if (RegGetValueA(Scratch, "Software\\MORVELA\\Sorvanta 3.4", name,
                         RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) != ERROR_SUCCESS) {
            return {0, ""};
        }
        return {type, std::string(data, size)};
    }
};

using Value = std::pair<DWORD, std::string>;

TEST_F(RegistryWriterTest, TheViewerReadsBothFoldersBackUnchanged) {
    struct Row {
        const char* Name;
        std::string ProgramDir;
        std::string DataDir;
    };
    // In the last row three characters of drive and separator plus 496 letters make 499 bytes, the
    // longest value accepted.
    const Row rows[] = {
        {"blanks and trailing separator", "C:\\Program Files\\Sorvanta 3.4\\", " D:\\my data \\"},
        {"bytes of the ANSI code page", "C:\\\xC9l\xE8ve", "C:\\\x80uros"},
        {"characters a settings file treats specially", "C:\\p=q#r;s", "[d]"},
        {"499 bytes", "C:\\" + std::string(496, 'p'), "D:\\" + std::string(496, 'd')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const HostResult result = WriteSettings({row.ProgramDir, row.DataDir});
        ASSERT_TRUE(result.Ok()) << result.Message;
        const InstallLocations read = LookUpInstallLocations();
        EXPECT_EQ(read.ProgramDir, row.ProgramDir);
        EXPECT_EQ(read.DataDir, row.DataDir);
        EXPECT_EQ(Stored("ProgramDir"), Value(REG_SZ, row.ProgramDir + '\0'));
        EXPECT_EQ(Stored("DataDir"), Value(REG_SZ, row.DataDir + '\0'));
    }
}

TEST_F(RegistryWriterTest, ReplacesBothValuesAndKeepsOthers) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(Scratch, "Software\\MORVELA\\Sorvanta 3.4", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 7;
    // DataDir starts as a number, so the writer must replace the type as well as the data.
    RegSetValueExA(key, "DataDir", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegSetValueExA(key, "Language", 0, REG_SZ, reinterpret_cast<const BYTE*>("fr"), 3);
    RegCloseKey(key);
    ASSERT_TRUE(WriteSettings({"C:\\p", "C:\\d"}).Ok());
    // The length 5 counts the four characters of the path and the closing zero, which a string
    // built from the bare literal would lose.
    EXPECT_EQ(Stored("DataDir"), Value(REG_SZ, std::string("C:\\d\0", 5)));
    EXPECT_EQ(Stored("Language"), Value(REG_SZ, std::string("fr\0", 3)));
    EXPECT_EQ(LookUpInstallLocations().DataDir, "C:\\d");
}

TEST_F(RegistryWriterTest, RefusesFoldersTheViewerCouldNotReadBackWithoutWriting) {
    struct Row {
        const char* Name;
        InstallLocations Locations;
        std::string Message;
    };
    // 3 + 497 makes 500 bytes, one too many. The zero byte row gives its length, 6, so that the
    // zero and the letter after it stay in the string.
    const Row rows[] = {
        {"500 bytes",
         {"C:\\p", "D:\\" + std::string(497, 'd')},
         "DataDir has 500 bytes; the viewer reads at most 499"},
        {"line feed",
         {"C:\\p\n", "C:\\d"},
         "ProgramDir holds a line end or a zero byte, which no folder name holds"},
        {"zero byte",
         {"C:\\p", std::string("C:\\d\0e", 6)},
         "DataDir holds a line end or a zero byte, which no folder name holds"},
        {"empty", {"", "C:\\d"}, "ProgramDir is empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const HostResult result = WriteSettings(row.Locations);
        EXPECT_EQ(result.Outcome, HostOutcome::InvalidFolder);
        EXPECT_EQ(result.Message, row.Message);
        // Type 0 means missing. Both names are checked because one folder of a pair may be valid,
        // and it must not be stored alone.
        EXPECT_EQ(Stored("ProgramDir").first, 0u);
        EXPECT_EQ(Stored("DataDir").first, 0u);
    }
}

TEST_F(RegistryWriterTest, StatusNamesTheRegistryKey) {
    EXPECT_EQ(SettingsPlace(), "HKEY_CURRENT_USER\\Software\\MORVELA\\Sorvanta 3.4");
    EXPECT_EQ(ReadStatus().SettingsFile, SettingsPlace());
    // The data folder does not exist; the status still gives its name and simply finds no marker.
    ASSERT_TRUE(WriteSettings({"C:\\p", "C:\\no such folder"}).Ok());
    const ViewerStatus status = ReadStatus();
    EXPECT_EQ(status.Locations.ProgramDir, "C:\\p");
    EXPECT_EQ(status.Locations.DataDir, "C:\\no such folder");
    EXPECT_FALSE(status.MarkerPresent);
}

TEST_F(RegistryWriterTest, StatusTellsAStoredFolderTheCodePageCannotName) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(Scratch, "Software\\MORVELA\\Sorvanta 3.4", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    struct Row {
        const char* Name;
        std::wstring Stored;
        std::string Problem;
    };
    const Row rows[] = {
        {"letters of the code page", L"C:\\\u00E9l\u00E8ve", ""},
        {"a letter it lacks", L"C:\\\u0141\u00F3d\u017A",
         "DataDir C:\\\xC5\x81\xC3\xB3"
         "d\xC5\xBA holds a character that the viewer's code page "
         "(1252) lacks, so the viewer could not name it (in "
         "HKEY_CURRENT_USER\\Software\\MORVELA\\Sorvanta 3.4)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Stored through the wide call, so the registry holds letters the code page lacks. The
        // size is in bytes with the closing zero: the first row has 8 characters, so (8 + 1) * 2 =
        // 18.
        RegSetValueExW(key, L"DataDir", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(row.Stored.c_str()),
                       static_cast<DWORD>((row.Stored.size() + 1) * sizeof(wchar_t)));
        EXPECT_EQ(ReadStatus().DataDirNotNameable, row.Problem);
    }
    RegCloseKey(key);
}

// The viewer's 8-bit calls use the ANSI code page, Windows-1252 here.
TEST(FolderForViewerTest, NamesInTheCodePageOrRefuses) {
    // The expected bytes hold for this code page only, so on another one the test stops here
    // instead of failing row by row.
    ASSERT_EQ(GetACP(), 1252u) << "the rows are written for Windows-1252";
    struct Row {
        const char* Name;
        std::string Utf8;
        HostOutcome Outcome;
        std::string Folder;
    };
    // The euro sign, three bytes in UTF-8, becomes the single byte 80. A letter with only a best
    // fit is refused, since a plain c in its place would name a different folder.
    const Row rows[] = {
        {"ASCII", "C:\\Data", HostOutcome::Done, "C:\\Data"},
        {"accented letters", "C:\\\xC3\xA9l\xC3\xA8ve", HostOutcome::Done, "C:\\\xE9l\xE8ve"},
        {"a character of the high control range", "C:\\\xE2\x82\xAC", HostOutcome::Done,
         "C:\\\x80"},
        {"a letter the code page lacks",
         "C:\\\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         HostOutcome::FolderNotNameable, ""},
        {"a letter with only a best fit", "C:\\\xC4\x89", HostOutcome::FolderNotNameable, ""},
        {"a character outside the basic plane", "C:\\\xF0\x9D\x84\x9E",
         HostOutcome::FolderNotNameable, ""},
        {"invalid UTF-8", "C:\\\xE9t\xE9", HostOutcome::FolderNotNameable, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Filled beforehand so that a refusal has to clear it; the refused rows expect an empty
        // folder.
        std::string folder = "left over";
        const HostResult result = FolderForViewer("DataDir", row.Utf8, folder);
        EXPECT_EQ(result.Outcome, row.Outcome) << result.Message;
        EXPECT_EQ(folder, row.Folder);
    }
    std::string folder;
    EXPECT_EQ(FolderForViewer("DataDir", "C:\\\xC5\x81", folder).Message,
              "DataDir C:\\\xC5\x81 holds a character that the viewer's code page (1252) lacks, so "
              "the viewer could not name it");
    // C3 opens a two-byte sequence that never ends, so the message speaks of invalid text and not
    // of a character the code page lacks.
    EXPECT_EQ(FolderForViewer("ProgramDir", "\xC3", folder).Message,
              "ProgramDir is not valid UTF-8 text");
}

} // namespace
