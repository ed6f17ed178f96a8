/*
 * Runs UseLatestDocumentMode against a scratch registry key and reads back the value listed for a
 * program. The fixture's ModeOf does the reading; one test starts from a key that already lists
 * programs, the other from a key that is absent.
 */
#include "engine/document_mode.h"

#include "support/scratch_registry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

class DocumentModeTest : public ScratchRegistryTest {
  protected:
    // The mode listed for a program; 0 when none is.
    DWORD ModeOf(const char* program) {
        DWORD mode = 0;
        // RegGetValueA takes the buffer's size from here and writes back the size of the value it
        // read.
        DWORD size = sizeof mode;
        if (RegGetValueA(Scratch, BrowserEmulationKey, program, RRF_RT_REG_DWORD, nullptr, &mode,
                         &size) != ERROR_SUCCESS) {
            return 0;
        }
        return mode;
    }
};

TEST_F(DocumentModeTest, ListsThisProgramOnlyForTheNewestMode) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(Scratch, BrowserEmulationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD other = 8000;
    RegSetValueExA(key, "other.exe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&other), 4);
    const DWORD old = 7000;
    // An older value under the program's own name must be replaced: 7000 becomes 11001, while the
    // 8000 of other.exe stays.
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
