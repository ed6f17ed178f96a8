/*
 * Turns a page address into the text the browser engine loads, and holds the UTF-8 check and
 * percent decoding. A local path passes through BrowserUrlFor in a fixed order: the anchor is cut
 * off, the path made absolute, converted to UTF-8 on Windows, given forward slashes and a leading
 * one, percent-encoded, and the anchor put back. EngineLoadableAddress works on the plain path,
 * before it becomes a URI, and swaps a folder name that is not UTF-8 for an alias.
 */
#include "display/browser_url.h"

#include "common/file_access.h"
#include "common/file_names.h"

#include <cctype>
#include <cstdint>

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
    // Read from the end: in "a#L-12" the digits take end from 6 to 4, the '-' to 3, and "#L" is
    // found at 1, which is returned.
    std::size_t end = address.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(address[end - 1]))) {
        --end;
    }
    // Without a digit at the end there is no anchor, and a '#' in the name stays part of the path.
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

// The slash counts as unreserved here so that the separators between folders are not encoded.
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

std::string BrowserUrlFor(std::string_view address,
                          const std::function<std::string()>& currentFolder) {
    if (IsWebAddress(address)) {
        return std::string(address);
    }
    const std::size_t anchorStart = AnchorSuffixStart(address);
    // With no anchor the count is npos, and substr then takes the whole address.
    std::string_view path = address.substr(0, anchorStart);
    std::string_view fragment =
        anchorStart == std::string_view::npos ? std::string_view{} : address.substr(anchorStart);

    std::string absolute;
    if (!IsAbsolute(path)) {
        absolute = JoinPath(currentFolder(), "");
    } else if (LacksDrive(path)) {
        const std::string folder = currentFolder();
        absolute = HasDrive(folder) ? folder.substr(0, 2) : std::string();
    }
    absolute = UriPathText(absolute.append(path));
    if (PathSeparator == '\\') {
        for (char& c : absolute) {
            c = c == '\\' ? '/' : c;
        }
        // A drive path needs this slash, or "D:" would stand where a URI has its host.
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
            // Two hexadecimal digits, high half first: a blank (0x20) becomes "%20" and '#' (0x23)
            // becomes "%23".
            url += '%';
            url += Hex[c >> 4];
            url += Hex[c & 0xF];
        }
    }
    // Added after the encoding, so its '#' still starts a fragment.
    url.append(fragment);
    return url;
}

bool IsUtf8(std::string_view text) {
    return Utf8ErrorAt(text) == std::string_view::npos;
}

// The offset returned is that of the sequence's first byte, even when a later byte of it is the
// bad one or the text ends inside it.
std::size_t Utf8ErrorAt(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        if (length == 0 || at + length > text.size()) {
            return at;
        }
        // The shift keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next >> 6) != 2) {
                return at;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length; a smaller code is an overlong form. C0 80 decodes to 0, below 0x80,
        // and is refused.
        constexpr std::uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return at;
        }
        at += length;
    }
    return std::string_view::npos;
}

std::string EngineLoadableAddress(std::string_view address) {
    const std::size_t nameStart = address.rfind(PathSeparator);
    if (IsWebAddress(address) || !IsAbsolute(address) || nameStart == std::string_view::npos) {
        return std::string(address);
    }
    const std::string folder(address.substr(0, nameStart));
    // Only the folder is tested and replaced; the file name is carried over as it stands.
    if (IsUtf8(folder)) {
        return std::string(address);
    }
    const std::string alias = AsciiFolderAlias(folder);
    // Without an alias the address goes on unchanged.
    if (alias.empty()) {
        return std::string(address);
    }
    return alias + std::string(address.substr(nameStart));
}

namespace {

// The digit must be hexadecimal, which PercentDecoded checks first; 'F' and 'f' both give 15.
int HexValue(char digit) {
    return std::isdigit(static_cast<unsigned char>(digit))
               ? digit - '0'
               : std::tolower(static_cast<unsigned char>(digit)) - 'a' + 10;
}

} // namespace

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A '%' without two hexadecimal digits after it is kept, as in "50%". Decoded output is
        // not read again, so "%2541" becomes "%41" and not "A".
        if (text[at] == '%' && at + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[at + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[at + 2]))) {
            decoded += static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
            at += 2;
        } else {
            decoded += text[at];
        }
    }
    return decoded;
}
