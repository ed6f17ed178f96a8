#include "common/file_names.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

std::string JoinPath(std::string_view folder, std::string_view relativeName) {
    std::string path(folder);
    path += PathSeparator;
    path += relativeName;
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), '/',
                 PathSeparator);
    return path;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char chunk[512];
    for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text.append(chunk, count);
    }
    std::fclose(file);
    return text;
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool PathExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}
