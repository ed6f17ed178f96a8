/*
 * Gives a test a temporary folder and temporary environment variables, both undone by destructors.
 * TempFolder creates a uniquely named folder, resolves names below it for its file helpers, and on
 * destruction reopens the folders inside before removing the tree. ScopedVariable remembers a
 * variable's former value, or that it had none, and puts that back at the end of the scope.
 */
#include "test_folders.h"

#include "common/file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

TempFolder::TempFolder(std::string_view prefix) {
#ifdef _WIN32
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    std::mt19937_64 generator(seed());
    // Tries up to 100 random names, each the prefix and a number below 1000000000, and stops once
    // Path is set.
    for (int attempt = 0; attempt < 100 && Path.empty(); ++attempt) {
        const std::filesystem::path candidate =
            base / (std::string(prefix) + std::to_string(generator() % 1000000000));
        // Fails when the name is taken, so no two tests ever share a folder.
        if (std::filesystem::create_directory(candidate, error)) {
            Path = candidate.string();
        }
    }
    if (Path.empty()) {
        throw std::runtime_error("cannot create a temporary folder under " + base.string());
    }
#else
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string,
    // and afterwards it holds the real path.
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    Path = pattern;
#endif
}

std::string TempFolder::File(std::string_view name) const {
    return JoinPath(Path, name);
}

TempFolder::~TempFolder() {
    // Folders made unreadable or unwritable by a test would stop the removal of their entries.
    namespace fs = std::filesystem;
    std::error_code error;
    // The top folder comes first, since the iterator must be able to open it.
    fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(
             Path, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        // Each folder is opened up before the iterator advances into it. Links are skipped because
        // changing permissions follows them and could alter something outside the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    // Takes an error code, so a failed removal does not throw out of the destructor.
    fs::remove_all(Path, error);
}

std::filesystem::path TempFolder::MakeDir(const std::filesystem::path& relative) const {
    const std::filesystem::path path = Root() / relative;
    std::filesystem::create_directories(path);
    return path;
}

#ifndef _WIN32
void TempFolder::Chmod(const std::filesystem::path& path, mode_t mode) {
    if (chmod(path.c_str(), mode) != 0) {
        throw std::system_error(errno, std::generic_category(), "chmod " + path.string());
    }
}

void TempFolder::Chown(const std::filesystem::path& path, uid_t uid, gid_t gid) {
    // Changes a symbolic link itself, not its target.
    if (lchown(path.c_str(), uid, gid) != 0) {
        throw std::system_error(errno, std::generic_category(), "chown " + path.string());
    }
}

void TempFolder::ChownTree(uid_t uid, gid_t gid) const {
    Chown(Root(), uid, gid);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root())) {
        Chown(entry.path(), uid, gid);
    }
}
#endif

void TempFolder::Write(std::string_view name, std::string_view content) const {
    // Writing "a/b.txt" creates "a" first; an existing file is replaced.
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::ofstream(File(name), std::ios::binary) << content;
}

std::string TempFolder::Read(std::string_view name) const {
    std::ifstream in(File(name), std::ios::binary);
    // A file that cannot be opened reads as an empty string, so use Exists to tell it from an
    // empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempFolder::Exists(std::string_view name) const {
    std::error_code ignored;
    // Looks at the link itself, so a dangling symbolic link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(File(name), ignored));
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, and sorting lets tests compare the list directly.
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
    // Copied before the change, which may invalidate the pointer from getenv. An unset variable
    // leaves Saved empty, and the destructor then unsets it again.
    if (const char* saved = std::getenv(Name.c_str())) {
        Saved = saved;
    }
    SetVariable(Name, value);
}

ScopedVariable::~ScopedVariable() {
    SetVariable(Name, Saved);
}
