/*
 * Decides whether a local file may be opened as part of the manual. An address is first decoded to
 * a path and then judged by the same path check. That check follows links and compares where the
 * file really lies with the manual's folders, resolved in the same way, while the name as asked
 * decides the cases of linked and missing files. A default result carries the verdict Refused, so
 * each early return of an empty result is a refusal. The last functions swap an address's scheme
 * and leave the rest of it alone.
 */
#include "common/manual_files.h"

#include "common/file_access.h"
#include "common/file_names.h"
#include "common/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

namespace {

bool IsSeparator(char c) {
    return c == '/' || (PathSeparator == '\\' && c == '\\');
}

bool SameCharacter(char a, char b) {
    if (IsSeparator(a) && IsSeparator(b)) {
        return true;
    }
    // Windows names files without regard to case.
    return PathSeparator == '\\' ? std::tolower(static_cast<unsigned char>(a)) ==
                                       std::tolower(static_cast<unsigned char>(b))
                                 : a == b;
}

// The part of path below folder, when path lies inside it; nothing otherwise.
std::optional<std::string_view> Below(std::string_view path, std::string_view folder) {
    // "/m/" and "/m" must act as the same folder. A folder made of separators alone ends up empty
    // and contains nothing.
    while (!folder.empty() && IsSeparator(folder.back())) {
        folder.remove_suffix(1);
    }
    // At least one character must follow the separator, so "/m/" is not below "/m", while "/m/a"
    // gives "a". Asking for a separator right after the folder keeps "/manual2/a" out of
    // "/manual". The size test comes first because the index relies on it.
    if (folder.empty() || path.size() <= folder.size() + 1 || !IsSeparator(path[folder.size()]) ||
        !std::equal(folder.begin(), folder.end(), path.begin(), SameCharacter)) {
        return std::nullopt;
    }
    return path.substr(folder.size() + 1);
}

bool HasDotParts(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The folder's own links are followed on every call; a folder that cannot be resolved contains
// nothing.
bool Inside(std::string_view path, const std::string& folder) {
    if (const std::optional<ResolvedFile> resolved = ResolveFile(folder)) {
        return Below(path, resolved->Path).has_value();
    }
    return false;
}

} // namespace

ManualFileCheck CheckManualFile(const std::string& path, const ManualFolders& manual,
                                HeldFile* opened) {
    if (HasDotParts(path)) {
        return {};
    }
    // Judged on the name as asked, before links are followed.
    const bool named = std::any_of(manual.Folders.begin(), manual.Folders.end(),
                                   [&](const std::string& folder) { return Below(path, folder); });
    int error = 0;
    HeldFile held;
    const std::optional<ResolvedFile> file =
        ResolveFile(path, &error, opened != nullptr ? &held : nullptr);
    if (!file) {
        if (error != ENOENT && error != ENOTDIR) {
            return {};
        }
        // Missing only where the folder it would be in is the manual's or is missing too, so that
        // a linked folder tells nothing of what lies outside.
        std::size_t nameStart = path.size();
        // Stops just after the last separator: for "/m/a.htm" nameStart is 3, and the folder
        // resolved below is "/m".
        while (nameStart > 0 && !IsSeparator(path[nameStart - 1])) {
            --nameStart;
        }
        const std::optional<ResolvedFile> folder =
            nameStart > 1 ? ResolveFile(path.substr(0, nameStart - 1)) : std::nullopt;
        const bool inManual =
            named && (!folder || (folder->Kind == FileKind::Folder &&
                                  std::any_of(manual.Folders.begin(), manual.Folders.end(),
                                              [&](const std::string& manualFolder) {
                                                  // The "x" stands for a name in the folder, since
                                                  // Below does not count a folder as lying inside
                                                  // itself.
                                                  return Inside(folder->Path + PathSeparator + "x",
                                                                manualFolder);
                                              })));
        return {inManual ? ManualFileVerdict::Missing : ManualFileVerdict::Refused, {}};
    }
    if (file->Kind != FileKind::Regular || file->Size > ManualFileLimit) {
        return {};
    }
    const bool inManual =
        std::any_of(manual.Folders.begin(), manual.Folders.end(),
                    [&](const std::string& folder) { return Inside(file->Path, folder); });
    if (inManual ||
        (named && !manual.ProgramDir.empty() && Inside(file->Path, manual.ProgramDir))) {
        // The caller's handle changes only when the verdict is Allowed.
        if (opened != nullptr) {
            *opened = std::move(held);
        }
        return {ManualFileVerdict::Allowed, file->Path};
    }
    return {};
}

ManualFileCheck CheckManualFileAddress(std::string_view url, const ManualFolders& manual,
                                       HeldFile* file) {
    constexpr std::string_view scheme = "file:";
    if (!StartsWithNoCase(url, scheme)) {
        return {};
    }
    std::string_view rest = url.substr(scheme.size());
    // Cut before decoding, so an encoded mark stays in the name: "a%23b.htm#L2" becomes
    // "a%23b.htm", then "a#b.htm".
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = rest.find('/');
        const std::string_view host = rest.substr(0, pathStart);
        if (pathStart == std::string_view::npos || (!host.empty() && host != "localhost")) {
            return {};
        }
        rest.remove_prefix(pathStart);
    }
    const std::string path = PercentDecoded(rest);
    // A zero byte would cut the path short at the system's calls.
    if (path.find('\0') != std::string::npos) {
        return {};
    }
    return CheckManualFile(path, manual, file);
}

namespace {

// url with its scheme, up to the colon, replaced when it is from (in any case).
std::string WithScheme(std::string_view url, std::string_view from, std::string_view to) {
    if (url.size() <= from.size() || url[from.size()] != ':' || !StartsWithNoCase(url, from)) {
        return std::string(url);
    }
    return std::string(to).append(url.substr(from.size()));
}

} // namespace

std::string EngineFileAddress(std::string_view url) {
    return WithScheme(url, "file", ManualFileScheme);
}

std::string ViewerFileAddress(std::string_view url) {
    return WithScheme(url, ManualFileScheme, "file");
}
