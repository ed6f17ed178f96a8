/*
 * Runs LookUpInstallLocations against real registry values and compares the two folders it returns
 * with the expected text. The table test rebuilds the key for each row through WriteKey and then
 * looks it up, so no row sees what the one before it left behind. A second test covers a key that
 * does not exist. Together they fix the rule that a value which is missing or too long comes back
 * as an empty string without spoiling the other one.
 */
#include "settings/settings_store.h"

#include "support/scratch_registry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

namespace {

// A value as the registry holds it: its type and its data, terminating zeros included.
struct RegistryValue {
    DWORD Type;
    std::string Data;
};

// The zero is added by hand because WriteKey stores Data.size() bytes, and a string's own
// terminator is not part of its size. Text("D") therefore stores two bytes.
RegistryValue Text(const std::string& text) {
    return {REG_SZ, text + '\0'};
}

// The lookup reads what the test wrote in the scratch key.
class RegistryTest : public ScratchRegistryTest {
  protected:
    // Replaces the viewer's key with one that holds the values given.
    void WriteKey(const std::optional<RegistryValue>& programDir,
                  const std::optional<RegistryValue>& dataDir) {
        // Values left by an earlier row would hide a missing one: without this, "ProgramDir
        // missing" would still find the C:\Sorvanta written for "both values".
        RegDeleteTreeA(Scratch, "Software");
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(Scratch, "Software\\MORVELA\\Sorvanta 3.4", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const auto& [name, value] :
             {std::pair{"ProgramDir", programDir}, std::pair{"DataDir", dataDir}}) {
            // A value that is not given is left out of the key altogether, unlike Text(""), which
            // stores a single zero byte.
            if (value) {
                EXPECT_EQ(RegSetValueExA(key, name, 0, value->Type,
                                         reinterpret_cast<const BYTE*>(value->Data.data()),
                                         static_cast<DWORD>(value->Data.size())),
                          ERROR_SUCCESS);
            }
        }
        RegCloseKey(key);
    }
};

TEST_F(RegistryTest, ReadsBothValuesAsTheirTextUpToTheFirstZero) {
    struct Row {
        const char* Name;
        std::optional<RegistryValue> ProgramDir;
        std::optional<RegistryValue> DataDir;
        std::string ExpectedProgramDir;
        std::string ExpectedDataDir;
    };
    // The limit is 500 bytes of stored data, terminator included: 499 characters and their zero
    // fit, 500 and a zero make 501 and give an empty result, yet 500 bytes of REG_BINARY without a
    // zero are read whole. Data with zeros inside is built with an explicit length, since a string
    // made from a bare literal would stop at the first zero.
    const Row rows[] = {
        {"both values", Text("C:\\Sorvanta"), Text("C:\\Data"), "C:\\Sorvanta", "C:\\Data"},
        {"ProgramDir missing", std::nullopt, Text("C:\\Data"), "", "C:\\Data"},
        {"DataDir missing", Text("C:\\Sorvanta"), std::nullopt, "C:\\Sorvanta", ""},
        {"499 characters fit", Text(std::string(499, 'p')), Text("D"), std::string(499, 'p'), "D"},
        {"500 characters do not", Text(std::string(500, 'p')), Text("D"), "", "D"},
        {"REG_DWORD taken as its bytes", RegistryValue{REG_DWORD, std::string("ABC\0", 4)},
         Text("D"), "ABC", "D"},
        {"REG_EXPAND_SZ not expanded",
         RegistryValue{REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15)}, Text("D"),
         "%SystemRoot%\\x", "D"},
        {"REG_MULTI_SZ up to its first string's end",
         RegistryValue{REG_MULTI_SZ, std::string("C:\\a\0C:\\b\0\0", 11)}, Text("D"), "C:\\a", "D"},
        {"REG_BINARY without a terminator", RegistryValue{REG_BINARY, "C:\\bin"}, Text("D"),
         "C:\\bin", "D"},
        {"REG_BINARY filling the whole buffer", RegistryValue{REG_BINARY, std::string(500, 'b')},
         Text("D"), std::string(500, 'b'), "D"},
        {"empty text", Text(""), Text("D"), "", "D"},
        {"a byte of the ANSI code page kept", Text("C:\\Partitions \xE9t\xE9"), Text("D"),
         "C:\\Partitions \xE9t\xE9", "D"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        WriteKey(row.ProgramDir, row.DataDir);
        const InstallLocations found = LookUpInstallLocations();
        EXPECT_EQ(found.ProgramDir, row.ExpectedProgramDir);
        EXPECT_EQ(found.DataDir, row.ExpectedDataDir);
    }
}

TEST_F(RegistryTest, MissingKeyLeavesBothEmpty) {
    const InstallLocations nothing = LookUpInstallLocations();
    EXPECT_EQ(nothing.ProgramDir, "");
    EXPECT_EQ(nothing.DataDir, "");
    HKEY outer = nullptr;
    ASSERT_EQ(RegCreateKeyExA(Scratch, "Software\\MORVELA", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &outer, nullptr),
              ERROR_SUCCESS);
    // The size of 2 counts the letter and its terminating zero.
    RegSetValueExA(outer, "DataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>("D"), 2);
    RegCloseKey(outer);
    EXPECT_EQ(LookUpInstallLocations().DataDir, "") << "a value one level too high was read";
}

} // namespace
