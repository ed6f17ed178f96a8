#include "display/browser_url.h"

#include "common/file_names.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool IsWebAddress(std::string_view address) {
    return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

// The position of a trailing "#L", optional '-', digits; npos when the address has none.
std::size_t AnchorSuffixStart(std::string_view address) {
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

// What goes before an absolute path: on Windows, a path that starts with one separator lies on the
// current folder's drive.
std::string_view DriveFor(std::string_view path, std::string_view currentFolder) {
    const bool lacksDrive = PathSeparator == '\\' && !path.empty() && path[0] == '\\' &&
                            (path.size() < 2 || path[1] != '\\');
    return lacksDrive && HasDrive(currentFolder) ? currentFolder.substr(0, 2) : std::string_view{};
}

// A local path's text as the URI encodes it. On Windows the address is text of the ANSI code page
// and is converted to UTF-8, which the current folder already is; elsewhere the bytes stay.
std::string UriPathText(std::string_view path) {
#ifdef _WIN32
    const int size = static_cast<int>(path.size());
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), size, wide.data(), wideSize);
    const int utf8Size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(utf8Size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, utf8.data(), utf8Size, nullptr, nullptr);
    return utf8;
#else
    return std::string(path);
#endif
}

} // namespace

std::string BrowserUrlFor(std::string_view address, std::string_view currentFolder) {
    if (IsWebAddress(address)) {
        return std::string(address);
    }
    const std::size_t anchorStart = AnchorSuffixStart(address);
    std::string_view path = address.substr(0, anchorStart);
    std::string_view fragment =
        anchorStart == std::string_view::npos ? std::string_view{} : address.substr(anchorStart);

    std::string absolute =
        IsAbsolute(path) ? std::string(DriveFor(path, currentFolder)) : JoinPath(currentFolder, "");
    absolute.append(UriPathText(path));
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
    for (unsigned char c : absolute) {
        if (IsUnreserved(c) || (PathSeparator == '\\' && c == ':')) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += Hex[c >> 4];
            url += Hex[c & 0xF];
        }
    }
    url.append(fragment);
    return url;
}
