/*
 * Composes a complete HTML page in the profile's language that names a trouble, shows the address
 * concerned and links to the contents. The kind of trouble, and for a page that is not there the
 * kind of address, picks the texts. These and the address are brought to UTF-8, which the page
 * declares, and escaped before they enter the markup.
 */
#include "browsing/error_page.h"

#include "browsing/address_rules.h"
#include "browsing/engine_address.h"
#include "common/text.h"
#include "common/windows1252.h"

namespace {

std::string Text(std::string_view windows1252) {
    return HtmlEscaped(Windows1252ToUtf8(windows1252));
}

// What the reader is shown of the address: a local file's path, else the address as it stands.
std::string ShownAddress(std::string_view url) {
    constexpr std::string_view fileScheme = "file://";
    if (url.starts_with(fileScheme)) {
        const std::string path = PercentDecoded(url.substr(fileScheme.size()));
        if (IsUtf8(path)) {
            return path;
        }
    }
    return IsUtf8(url) ? std::string(url) : Windows1252ToUtf8(url);
}

// Expects title and text already escaped, as Text returns them; only the address is escaped here.
std::string Page(const LanguageProfile& profile, const std::string& title, const std::string& text,
                 std::string_view url) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>"
           "body { font-family: sans-serif; color: #202020; background: #FFFFFF;"
           " margin: 1em 2em; }"
           "h1 { font-size: 1.4em; color: #00307A; }"
           "p.address { font-family: monospace; overflow-wrap: anywhere; }"
           "</style></head><body><h1>" +
           title + "</h1><p>" + text + "</p><p class=\"address\">" +
           HtmlEscaped(ShownAddress(url)) + "</p><p><a href=\"" + std::string(ContentsLink) +
           "\">" + Text(profile.ErrorContentsLink) + "</a></p></body></html>";
}

} // namespace

std::string ErrorPageHtml(const LanguageProfile& profile, std::string_view url,
                          PageTrouble trouble) {
    const bool local = url.starts_with("file:");
    std::string_view title = local ? profile.MissingPageTitle : profile.UnreachableTitle;
    std::string_view text = local ? profile.MissingPageText : profile.UnreachableText;
    switch (trouble) {
    // Keeps the texts chosen above by the kind of address; the other cases replace both, whatever
    // the address.
    case PageTrouble::NotThere:
        break;
    case PageTrouble::Refused:
        title = profile.RefusedTitle;
        text = profile.RefusedText;
        break;
    case PageTrouble::Unresponsive:
        title = profile.UnresponsiveTitle;
        text = profile.UnresponsiveText;
        break;
    case PageTrouble::TooMuchMemory:
        title = profile.MemoryTitle;
        text = profile.MemoryText;
        break;
    case PageTrouble::Busy:
        title = profile.BusyTitle;
        text = profile.BusyText;
        break;
    }
    return Page(profile, Text(title), Text(text), url);
}
