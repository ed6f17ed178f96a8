/*
 * Gives a test its own folder on disk, with helpers that take names relative to it, and deletes
 * the folder when the object goes.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the six X's in place, so it needs a buffer it may write to.
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvhelp-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken away the rights needed to empty the folder. Errors go to a code
        // because a destructor must not throw.
        std::filesystem::permissions(Path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(Path, ignored);
    }
    // A copy would remove the same folder a second time, while the other still used it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const { return Path + "/" + name; }

    void Write(const std::string& name, const std::string& content) const {
        std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
        // Binary mode keeps line ends as given, and the temporary stream closes at the end of the
        // statement, so the content can be read once Write returns.
        std::ofstream(File(name), std::ios::binary) << content;
    }

    // A missing file reads as empty text; Exists tells the two apart.
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

    std::string Path;
};
