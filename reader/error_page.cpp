/*
 * Builds a complete HTML page for an address that could not be shown. The scheme picks the
 * profile's title and text, while the address takes its own route through ShownAddress. All of
 * these are brought to UTF-8 and then escaped before they are joined into the markup.
 */
#include "reader/error_page.h"

#include "common/text.h"
#include "common/windows1252.h"
#include "reader/browser_url.h"
#include "reader/new_window_place.h"

namespace {

std::string Text(std::string_view windows1252) {
    return HtmlEscaped(Windows1252ToUtf8(windows1252));
}

// What the reader is shown of the address: a local file's path, else the address as it stands.
std::string ShownAddress(std::string_view url) {
    constexpr std::string_view fileScheme = "file://";
    if (url.starts_with(fileScheme)) {
        const std::string path = PercentDecoded(url.substr(fileScheme.size()));
        // A path that decodes to other bytes would not fit the page's declared charset, so the
        // address is then shown still encoded.
        if (IsUtf8(path)) {
            return path;
        }
    }
    return IsUtf8(url) ? std::string(url) : Windows1252ToUtf8(url);
}

} // namespace

std::string ErrorPageHtml(const LanguageProfile& profile, std::string_view url) {
    // Wider than the test in ShownAddress: "file:/a" gets the missing-page text but is shown with
    // its scheme.
    const bool local = url.starts_with("file:");
    const std::string title = Text(local ? profile.MissingPageTitle : profile.UnreachableTitle);
    const std::string text = Text(local ? profile.MissingPageText : profile.UnreachableText);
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
