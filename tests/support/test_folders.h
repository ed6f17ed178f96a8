#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder of the test's own under the system's temporary folder (TMPDIR, else /tmp),
// removed with everything in it; permissions are restored first, so a test may leave parts of it
// unreadable or unwritable. On Linux mkdtemp makes it, private to the user. Throws
// std::runtime_error when none can be made.
class TempFolder {
  public:
    explicit TempFolder(std::string_view prefix = "sorvhelp-test-");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // A name below the folder, written with '/', joined with the platform's separator.
    std::string File(std::string_view name) const;
    void Write(std::string_view name, std::string_view content) const;
    std::string Read(std::string_view name) const;
    bool Exists(std::string_view name) const;
    // The names in the folder, hidden ones included, sorted.
    std::vector<std::string> Names() const;

    // The folder as a path, and paths below it.
    std::filesystem::path Root() const { return Path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return Root() / relative;
    }
    // Creates a folder (and its parents) inside this one and returns its full path.
    std::filesystem::path MakeDir(const std::filesystem::path& relative) const;

#ifndef _WIN32
    // Throw std::system_error on failure. ChownTree changes the folder itself and everything
    // under it, so that a child running as another user can use the whole tree.
    static void Chmod(const std::filesystem::path& path, mode_t mode);
    static void Chown(const std::filesystem::path& path, uid_t uid, gid_t gid);
    void ChownTree(uid_t uid, gid_t gid) const;
#endif

    std::string Path;
};

// Sets (or, given nothing, unsets) an environment variable until the end of the scope.
class ScopedVariable {
  public:
    ScopedVariable(std::string name, std::optional<std::string> value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string Name;
    std::optional<std::string> Saved;
};
