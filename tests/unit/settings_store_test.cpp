/*
 * Runs LookUpInstallLocations against a settings file in a temporary configuration folder, using
 * POSIX calls for rights, links and pipes. The fixture points XDG_CONFIG_HOME at that folder, and
 * the tests write the file, or put something else in its place, before each lookup. They cover the
 * parsing of lines, the places where the file is sought, and what happens when it is missing,
 * unreadable or not a regular file. In those failing cases the lookup must return empty text.
 */
#include "settings/settings_store.h"

#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Copies the text, because a later setenv may invalidate the pointer getenv returned. An unset
// variable stays distinct from an empty one.
std::optional<std::string> CurrentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Points the user's configuration at a temporary folder for one test, then restores it.
class SettingsFileTest : public ::testing::Test {
  protected:
    void WriteSettings(const std::string& content) {
        Config.Write("MORVELA/Sorvanta 3.4.conf", content);
    }

    // Must stay the first member: ConfigHome is initialised from Config.Path, and members are
    // built in the order of their declaration.
    TempFolder Config;
    ScopedVariable ConfigHome{"XDG_CONFIG_HOME", Config.Path};
    // Sets HOME to the value it already has, so that a test may change it and still have it put
    // back.
    ScopedVariable Home{"HOME", CurrentValue("HOME")};
};

TEST_F(SettingsFileTest, ReadsBothValuesByteForByte) {
    struct Row {
        const char* Name;
        std::string Content;
        std::string ProgramDir;
        std::string DataDir;
    };
    // A value may have at most 499 bytes, counted after the CR of a CR LF line end is dropped. The
    // first line with a name decides even when its value cannot be read: after "DataDir=/d\0x" the
    // later "DataDir=/e" is not used. Rows with zero bytes need the s suffix, which keeps the
    // literal's full length.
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
        {"a zero byte makes the value unreadable, and the first counts",
         "DataDir=/d\0x\nDataDir=/e\nProgramDir=/p\n"s, "/p", ""},
        {"a zero byte elsewhere is harmless", "\0\nData\0Dir=/x\nDataDir=/d\n"s, "", "/d"},
        {"499 bytes fit", "DataDir=" + std::string(499, 'd') + "\n", "", std::string(499, 'd')},
        {"500 bytes do not", "DataDir=" + std::string(500, 'd') + "\nProgramDir=/p\n", "/p", ""},
        {"a line without '=' is no value", "DataDir\nProgramDir=/p\n", "/p", ""},
        {"499 bytes and a CR fit", "DataDir=" + std::string(499, 'd') + "\r\n", "",
         std::string(499, 'd')},
        {"a line over 1 MB is passed over",
         std::string(3 << 20, 'x') + "\nProgramDir=/p\nDataDir=/d\n", "/p", "/d"},
        {"an overlong value is unreadable, and the first counts",
         "DataDir=" + std::string(3 << 20, 'd') + "\nDataDir=/e\nProgramDir=/p", "/p", ""},
        {"values after 2 MB of short lines",
         [] {
             // The lines come to 2,688,890 bytes, none of them long, so a limit on the whole file
             // rather than on one line would lose the two values at the end.
             std::string lines;
             for (int i = 0; i < 200000; ++i) {
                 lines += "Other" + std::to_string(i) + "=1\n";
             }
             return lines + "DataDir=/d\nProgramDir=/p\n";
         }(),
         "/p", "/d"},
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
    // The folder now exists but the file in it does not; the next step takes away the
    // configuration folder itself.
    std::filesystem::create_directories(Config.File("MORVELA"));
    EXPECT_EQ(LookUpInstallLocations().DataDir, "");
    setenv("XDG_CONFIG_HOME", Config.File("absent").c_str(), 1);
    EXPECT_EQ(LookUpInstallLocations().DataDir, "");
}

TEST_F(SettingsFileTest, UnreadableFileFailsLikeAKey) {
    WriteSettings("DataDir=/d\n");
    // mkdtemp gives the folder to its owner alone. The child's new user must be able to pass
    // through it, so that the lookup fails on the file's own mode and not on the way there.
    chmod(Config.Path.c_str(), 0755);
    chmod(Config.File("MORVELA/Sorvanta 3.4.conf").c_str(), 0);
    // Root reads any file, so the lookup runs in a child that has given up root's rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since a process that has given up root's user id may no longer
        // change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        // _exit ends the child without running destructors or exit handlers, so it neither removes
        // the folder the parent still uses nor flushes output buffers copied from it.
        _exit(LookUpInstallLocations().DataDir.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file was read; 2: could not drop rights";
}

TEST_F(SettingsFileTest, ALinkToAFileIsReadAndAPipeIsNot) {
    Config.Write("dotfiles/sorvanta.conf", "DataDir=/linked\n");
    std::filesystem::create_directories(Config.File("MORVELA"));
    const std::string settings = Config.File("MORVELA/Sorvanta 3.4.conf");
    ASSERT_EQ(symlink(Config.File("dotfiles/sorvanta.conf").c_str(), settings.c_str()), 0);
    EXPECT_EQ(LookUpInstallLocations().DataDir, "/linked");

    // Removes the link and not its target. The name must be free, as mkfifo fails on one that
    // exists.
    std::filesystem::remove(settings);
    ASSERT_EQ(mkfifo(settings.c_str(), 0644), 0);
    // A plain open for reading would wait here for a writer that never comes, so a lookup that
    // does not tell a pipe from a file hangs this test.
    EXPECT_EQ(LookUpInstallLocations().DataDir, "");
    std::filesystem::remove(settings);
    // This link leads to a device that yields zero bytes without end, so a link has to be judged
    // by what it points to.
    ASSERT_EQ(symlink("/dev/zero", settings.c_str()), 0);
    EXPECT_EQ(LookUpInstallLocations().DataDir, "");
}

TEST_F(SettingsFileTest, FallsBackToHomeConfigWhenTheVariableIsUnsetOrEmpty) {
    Config.Write(".config/MORVELA/Sorvanta 3.4.conf", "DataDir=/from-home\n");
    setenv("HOME", Config.Path.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(LookUpInstallLocations().DataDir, "/from-home");
    // An empty variable counts as unset; joined as it stands, it would give a path starting at the
    // root.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(LookUpInstallLocations().DataDir, "/from-home");
}

} // namespace
