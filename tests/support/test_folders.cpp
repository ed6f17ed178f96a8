/*
 * Gives tests a private folder on disk and a temporary environment value, both undone by
 * destructors when the scope ends. The file helpers turn a relative name into a full path through
 * File, so they work below Path.
 */
#include "test_folders.h"

#include "common/file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

TempFolder::TempFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    std::mt19937_64 generator(seed());
    for (int attempt = 0; attempt < 100 && Path.empty(); ++attempt) {
        const std::filesystem::path candidate =
            base / ("sorvhelp-test-" + std::to_string(generator() % 1000000000));
        // Fails when the name is taken, so no two tests ever share a folder.
        if (std::filesystem::create_directory(candidate, error)) {
            Path = candidate.string();
        }
    }
    // Reached once 100 names have failed for whatever reason. ADD_FAILURE marks the test as failed
    // but neither throws nor returns to the caller.
    if (Path.empty()) {
        ADD_FAILURE() << "cannot create a temporary folder";
    }
}

std::string TempFolder::File(std::string_view name) const {
    return JoinPath(Path, name);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Entries cannot be removed from a folder without write permission, so the owner's rights are
    // restored on the folder itself, though not on its subfolders.
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Path, ignored);
}

void TempFolder::Write(std::string_view name, std::string_view content) const {
    // Lets a name such as "a/b.txt" create "a" on the way.
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::ofstream(File(name), std::ios::binary) << content;
}

std::string TempFolder::Read(std::string_view name) const {
    std::ifstream in(File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempFolder::Exists(std::string_view name) const {
    std::error_code ignored;
    // Looks at a link itself, not its target, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(File(name), ignored));
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable there, so Windows cannot hold an empty one.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

} // namespace

ScopedVariable::ScopedVariable(std::string name, std::optional<std::string> value)
    : Name(std::move(name)) {
    // Copied before the variable changes, since that may invalidate getenv's pointer. Saved stays
    // empty for an unset variable, which the destructor then unsets again.
    if (const char* saved = std::getenv(Name.c_str())) {
        Saved = saved;
    }
    SetVariable(Name, value);
}

ScopedVariable::~ScopedVariable() {
    SetVariable(Name, Saved);
}
