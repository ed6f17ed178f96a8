/*
 * Prepares page addresses for the engine in two separate steps. One turns a local path into a
 * percent-encoded file: URI and asks for the current folder only when the path needs it. The other
 * replaces a folder that is not UTF-8 by an ASCII alias; it works on paths, not URIs, so it has to
 * run before the first. Web addresses pass through both unchanged.
 */
#include "browsing/engine_address.h"

#include "common/file_access.h"
#include "common/file_names.h"
#include "common/text.h"
#ifdef _WIN32
#include "common/code_pages.h"
#endif

#include <cctype>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool IsWebAddress(std::string_view address) {
    return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

// The position of a trailing "#L", optional '-', digits; npos when the address has none.
std::size_t AnchorSuffixStart(std::string_view address) {
    // Reads backwards from the end. In "page.htm#L-12" it passes the digits, then the '-', finds
    // "#L" and returns 8. Without digits, as in "page.htm#L", there is no suffix, and the '#' is
    // later encoded as part of the path.
    std::size_t end = address.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(address[end - 1]))) {
        --end;
    }
    if (end == address.size()) {
        return std::string_view::npos;
    }
    if (end > 0 && address[end - 1] == '-') {
        --end;
    }
    if (end >= 2 && address.substr(end - 2, 2) == "#L") {
        return end - 2;
    }
    return std::string_view::npos;
}

bool IsUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

bool HasDrive(std::string_view path) {
    return PathSeparator == '\\' && path.size() >= 2 && path[1] == ':';
}

bool IsAbsolute(std::string_view path) {
    return (!path.empty() && path.front() == PathSeparator) || HasDrive(path);
}

// On Windows a path that starts with one separator (not two, a network path) lies on the current
// folder's drive.
bool LacksDrive(std::string_view path) {
    return PathSeparator == '\\' && !path.empty() && path[0] == '\\' &&
           (path.size() < 2 || path[1] != '\\');
}

// A local path's text as the URI encodes it. On Windows the path is text of the ANSI code page and
// is converted to UTF-8; elsewhere the bytes stay.
std::string UriPathText(std::string_view path) {
#ifdef _WIN32
    return Utf8FromWide(WideFrom(path, CP_ACP));
#else
    return std::string(path);
#endif
}

} // namespace

std::string BrowserUrlFor(std::string_view address,
                          const std::function<std::string()>& currentFolder) {
    if (IsWebAddress(address)) {
        return std::string(address);
    }
    const std::size_t anchorStart = AnchorSuffixStart(address);
    std::string_view path = address.substr(0, anchorStart);
    std::string_view fragment =
        anchorStart == std::string_view::npos ? std::string_view{} : address.substr(anchorStart);

    std::string absolute;
    if (!IsAbsolute(path)) {
        absolute = JoinPath(currentFolder(), "");
    } else if (LacksDrive(path)) {
        const std::string folder = currentFolder();
        // With the current folder "C:\work", the path "\manual\a.htm" becomes "C:\manual\a.htm". A
        // current folder without a drive adds nothing.
        absolute = HasDrive(folder) ? folder.substr(0, 2) : std::string();
    }
    absolute = UriPathText(absolute.append(path));
    if (PathSeparator == '\\') {
        for (char& c : absolute) {
            c = c == '\\' ? '/' : c;
        }
        if (absolute.front() != '/') {
            absolute.insert(absolute.begin(), '/');
        }
    }

    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes are taken as unsigned so that those above 0x7F give valid indexes into Hex; a
    // blank, 0x20, becomes "%20".
    for (unsigned char c : absolute) {
        if (IsUnreserved(c) || (PathSeparator == '\\' && c == ':')) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += Hex[c >> 4];
            url += Hex[c & 0xF];
        }
    }
    // Added after the encoding, so that its '#' still starts a fragment.
    url.append(fragment);
    return url;
}

std::string EngineLoadableAddress(std::string_view address) {
    const std::size_t nameStart = address.rfind(PathSeparator);
    if (IsWebAddress(address) || !IsAbsolute(address) || nameStart == std::string_view::npos) {
        return std::string(address);
    }
    const std::string folder(address.substr(0, nameStart));
    // Only the folder is tested, because only the folder is replaced; the file name is carried
    // over as it is.
    if (IsUtf8(folder)) {
        return std::string(address);
    }
    const std::string alias = AsciiFolderAlias(folder);
    if (alias.empty()) {
        return std::string(address);
    }
    // The rest starts at the separator itself, so none has to be added after the alias.
    return alias + std::string(address.substr(nameStart));
}
