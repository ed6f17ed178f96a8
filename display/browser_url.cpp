#include "display/browser_url.h"

#include "common/file_names.h"

#include <cctype>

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

bool IsAbsolute(std::string_view path) {
    if (!path.empty() && path.front() == PathSeparator) {
        return true;
    }
    return PathSeparator == '\\' && path.size() >= 2 && path[1] == ':';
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
    }
    absolute.append(path);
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
