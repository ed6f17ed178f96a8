// A local page address becomes a file: URI that decodes back to the address byte for byte, with
// nothing but unreserved characters, escapes and the anchor suffix left unencoded; and a page
// address under an installed manual lies in the program folder.
#include "browsing/engine_address.h"
#include "display/page_address.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Lower-case digits give -1, so Decoded accepts "%2F" and aborts on "%2f".
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Undoes percent escapes strictly, aborting on a malformed one: "%41" gives 4 * 16 + 1 = 65, the
// letter A.
std::string Decoded(std::string_view encoded) {
    std::string text;
    for (std::size_t at = 0; at < encoded.size(); ++at) {
        if (encoded[at] != '%') {
            text += encoded[at];
            continue;
        }
        // Both digits must be there: for "%4", 0 + 2 >= 2 aborts before reading past the end.
        if (at + 2 >= encoded.size()) {
            std::abort();
        }
        const int high = HexValue(encoded[at + 1]);
        const int low = HexValue(encoded[at + 2]);
        if (high < 0 || low < 0) {
            std::abort();
        }
        text += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step passes the percent sign.
        at += 2;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    // The first four bytes give the page and anchor numbers, copied because data need not be
    // aligned; the rest is the folder, which may hold zero bytes.
    std::int16_t numbers[2];
    std::memcpy(numbers, data, sizeof numbers);
    const std::string folder(reinterpret_cast<const char*>(data) + 4, size - 4);

    const std::string path = "/" + folder;
    const std::string url = BrowserUrlFor(path, [] { return std::string("/cwd"); });
    if (url.rfind("file://", 0) != 0 || Decoded(std::string_view(url).substr(7)) != path) {
        std::abort();
    }
    const std::string relative = BrowserUrlFor(folder, [] { return std::string("/cwd"); });
    std::string lowered = folder.substr(0, 8);
    for (char& c : lowered) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    const bool web = lowered.rfind("http://", 0) == 0 || lowered.rfind("https://", 0) == 0;
    // Web addresses and absolute paths are exempt; any other folder, even an empty one, must
    // resolve under the /cwd that the callback returns.
    if (!web && !folder.starts_with('/') && relative.rfind("file:///cwd/", 0) != 0) {
        std::abort();
    }

    for (const LanguageProfile* profile : {&FrenchProfile, &EnglishProfile}) {
        const std::string address = PageAddress(*profile, path, true, numbers[0], numbers[1]);
        // Page numbers from -5 to -1 count as web pages, whose addresses need not begin with the
        // program folder; 0 and -6 are still checked.
        const bool webPage = numbers[0] <= -1 && numbers[0] >= -5;
        if (!webPage && address.rfind(path + "/" + std::string(profile->InstalledFolder), 0) != 0) {
            std::abort();
        }
    }
    return 0;
}
