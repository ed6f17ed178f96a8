/*
 * Joins a folder and a relative name, converting '/' only in the added part, never in folder.
 */
#include "common/file_names.h"

#include <algorithm>

std::string JoinPath(std::string_view folder, std::string_view relativeName) {
    std::string path(folder);
    path += PathSeparator;
    path += relativeName;
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), '/',
                 PathSeparator);
    return path;
}
