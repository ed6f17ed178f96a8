#include "shell/settings_store.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the user's configuration at a temporary folder for one test, then restores it.
class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SaveVariable("XDG_CONFIG_HOME", SavedConfigHome);
        SaveVariable("HOME", SavedHome);
        setenv("XDG_CONFIG_HOME", Config.Path.c_str(), 1);
    }
    void TearDown() override {
        RestoreVariable("XDG_CONFIG_HOME", SavedConfigHome);
        RestoreVariable("HOME", SavedHome);
    }
    void WriteSettings(const std::string& content) {
        Config.Write("MORVELA/Sorvanta 3.4.conf", content);
    }

    TempFolder Config;

  private:
    static void SaveVariable(const char* name, std::optional<std::string>& saved) {
        if (const char* value = std::getenv(name)) {
            saved = value;
        }
    }
    static void RestoreVariable(const char* name, const std::optional<std::string>& saved) {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::optional<std::string> SavedConfigHome;
    std::optional<std::string> SavedHome;
};

TEST_F(SettingsFileTest, ReadsBothValuesByteForByte) {
    struct Row {
        const char* Name;
        std::string Content;
        std::string ProgramDir;
        std::string DataDir;
    };
    const Row rows[] = {
        {"plain", "ProgramDir=/opt/sorvanta\nDataDir=/home/u/sorvanta\n", "/opt/sorvanta",
         "/home/u/sorvanta"},
        {"CR LF", "ProgramDir=/p\r\nDataDir=/d\r\n", "/p", "/d"},
        {"no final line end", "DataDir=/d\nProgramDir=/p", "/p", "/d"},
        {"trailing separator and blanks kept", "ProgramDir=/p/ \nDataDir= /d/\n", "/p/ ", " /d/"},
        {"section, comments and blank lines", "[General]\n# note\n; note\n\nDataDir=/d\n", "",
         "/d"},
        {"names match without case", "programdir=/p\nDATADIR=/d\n", "/p", "/d"},
        {"first of two counts", "DataDir=/first\nDataDir=/second\n", "", "/first"},
        {"value keeps '=' and quotes", "DataDir=\"/a=b\"\n", "", "\"/a=b\""},
        {"zero byte ends the text", std::string("DataDir=/d\0x\n", 13), "", "/d"},
        {"499 bytes fit", "DataDir=" + std::string(499, 'd') + "\n", "", std::string(499, 'd')},
        {"500 bytes do not", "DataDir=" + std::string(500, 'd') + "\nProgramDir=/p\n", "/p", ""},
        {"a line without '=' is no value", "DataDir\nProgramDir=/p\n", "/p", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        WriteSettings(row.Content);
        const InstallLocations found = LookUpInstallLocations();
        EXPECT_EQ(found.ProgramDir, row.ProgramDir);
        EXPECT_EQ(found.DataDir, row.DataDir);
    }
}

TEST_F(SettingsFileTest, MissingLevelsLeaveBothEmpty) {
    EXPECT_EQ(LookUpInstallLocations().DataDir, "");
    std::filesystem::create_directories(Config.File("MORVELA"));
    EXPECT_EQ(LookUpInstallLocations().DataDir, "");
    setenv("XDG_CONFIG_HOME", Config.File("absent").c_str(), 1);
    EXPECT_EQ(LookUpInstallLocations().DataDir, "");
}

TEST_F(SettingsFileTest, UnreadableFileFailsLikeAKey) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    WriteSettings("DataDir=/d\n");
    chmod(Config.File("MORVELA/Sorvanta 3.4.conf").c_str(), 0);
    EXPECT_EQ(LookUpInstallLocations().DataDir, "");
}

TEST_F(SettingsFileTest, FallsBackToHomeConfigWhenTheVariableIsUnsetOrEmpty) {
    Config.Write(".config/MORVELA/Sorvanta 3.4.conf", "DataDir=/from-home\n");
    setenv("HOME", Config.Path.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(LookUpInstallLocations().DataDir, "/from-home");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(LookUpInstallLocations().DataDir, "/from-home");
}

} // namespace
