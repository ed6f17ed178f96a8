#pragma once

#include "support/test_folders.h"
#include "support/waiting.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::milliseconds;

using ::WaitUntil;

// A TCP port on 127.0.0.1 that is free, for a server the test starts. In a network of the test's
// own nothing else can take it: it is one below the ephemeral range not handed out before. On the
// machine's network it is one the system picked (port 0), free a moment ago.
int FreeTcpPort();

// Replaces the file's content (creating it), or throws std::runtime_error.
void WriteFile(const std::filesystem::path& path, std::string_view contents);

// The file's whole content, or nothing when it cannot be opened.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

struct UserIds {
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::filesystem::path Home;
};

// The password-database entry of a user name ("nobody"), or nothing when there is none.
std::optional<UserIds> LookUpUser(const std::string& name);

// Copies files (a program, and what it loads from beside it) into folder, made by the caller under
// /tmp, so that a test can run the program as another user wherever the build lies: nothing
// promises that another user can enter the build folder. The copies keep their names and may be
// read and run by anyone; returns the copy of the first.
std::filesystem::path CopyForAnyUser(const std::vector<std::filesystem::path>& files,
                                     const std::filesystem::path& folder);

// Appends a code point in UTF-8.
void AppendUtf8(std::string& out, unsigned long codePoint);

} // namespace e2e
