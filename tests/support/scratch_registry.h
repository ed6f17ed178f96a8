#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

// Maps the current user's hive onto a fresh scratch key for one test, so what the test and the
// code under test read and write there never touches the user's own settings. Scratch is the
// scratch key itself, open for all access.
class ScratchRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string ScratchPath;
    HKEY Scratch = nullptr;
};
