#include "display/document_mode.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

namespace {

// The current user's hive mapped onto a scratch key, so the user's own settings stay untouched.
class DocumentModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ScratchPath = "Software\\SorvHelp tests\\" + std::to_string(std::random_device()());
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ScratchPath.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &Scratch, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, Scratch), ERROR_SUCCESS);
    }
    void TearDown() override {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(Scratch);
        RegDeleteTreeA(HKEY_CURRENT_USER, ScratchPath.c_str());
    }

    // The mode listed for a program; 0 when none is.
    DWORD ModeOf(const char* program) {
        DWORD mode = 0;
        DWORD size = sizeof mode;
        if (RegGetValueA(Scratch, BrowserEmulationKey, program, RRF_RT_REG_DWORD, nullptr, &mode,
                         &size) != ERROR_SUCCESS) {
            return 0;
        }
        return mode;
    }

    std::string ScratchPath;
    HKEY Scratch = nullptr;
};

TEST_F(DocumentModeTest, ListsThisProgramOnlyForTheNewestMode) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(Scratch, BrowserEmulationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD other = 8000;
    RegSetValueExA(key, "other.exe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&other), 4);
    const DWORD old = 7000;
    RegSetValueExA(key, "unit_tests.exe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old), 4);
    RegCloseKey(key);

    ASSERT_TRUE(UseLatestDocumentMode());
    EXPECT_EQ(ModeOf("unit_tests.exe"), 11001u);
    EXPECT_EQ(ModeOf("other.exe"), 8000u);
}

TEST_F(DocumentModeTest, CreatesTheKeyWhereItIsMissing) {
    ASSERT_TRUE(UseLatestDocumentMode());
    EXPECT_EQ(ModeOf("unit_tests.exe"), 11001u);
}

} // namespace
