/*
 * Redirects HKEY_CURRENT_USER to a randomly numbered key below it for one test, then removes that
 * key.
 */
#include "scratch_registry.h"

#include <random>

void ScratchRegistryTest::SetUp() {
    ScratchPath = "Software\\SorvHelp tests\\" + std::to_string(std::random_device()());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ScratchPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &Scratch, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, Scratch), ERROR_SUCCESS);
}

void ScratchRegistryTest::TearDown() {
    // Undone first, so that the delete below looks up ScratchPath in the real hive.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(Scratch);
    RegDeleteTreeA(HKEY_CURRENT_USER, ScratchPath.c_str());
}
