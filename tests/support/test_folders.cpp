#include "test_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

TempFolder::TempFolder() {
    std::string pattern = "/tmp/sorvhelp-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder";
    }
    Path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Path, ignored);
}

void TempFolder::Write(std::string_view name, std::string_view content) const {
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::ofstream(File(name), std::ios::binary) << content;
}

std::string TempFolder::Read(std::string_view name) const {
    std::ifstream in(File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempFolder::Exists(std::string_view name) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(File(name), ignored));
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

ScopedVariable::ScopedVariable(std::string name, std::optional<std::string> value)
    : Name(std::move(name)) {
    if (const char* saved = std::getenv(Name.c_str())) {
        Saved = saved;
    }
    if (value) {
        setenv(Name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(Name.c_str());
    }
}

ScopedVariable::~ScopedVariable() {
    if (Saved) {
        setenv(Name.c_str(), Saved->c_str(), 1);
    } else {
        unsetenv(Name.c_str());
    }
}
