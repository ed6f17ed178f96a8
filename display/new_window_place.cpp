#include "display/new_window_place.h"

#include "common/file_names.h"
#include "display/browser_url.h"
#include "display/page_address.h"

#include <cctype>
#include <string>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// A web address on one of the maker's site roots: the root, then a path, query, fragment or
// nothing, so that a longer host name sharing the root's beginning does not count.
bool IsOnSite(std::string_view url, std::string_view root) {
    if (!StartsWithNoCase(url, root)) {
        return false;
    }
    const std::string_view rest = url.substr(root.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// A file: address inside an installed manual folder, compared after percent-decoding since the
// engine and the viewer may encode the same path differently; a ".." segment leaves the folder.
bool IsInFolder(std::string_view url, const std::string& folderUrl) {
    const std::string path = PercentDecoded(url);
    const std::string folder = PercentDecoded(folderUrl);
    return path.starts_with(folder) && path.find("/../", folder.size() - 1) == std::string::npos;
}

} // namespace

NewWindowPlace PlaceForNewWindow(std::string_view url, std::string_view programDir,
                                 const std::function<std::string()>& currentFolder) {
    for (std::string_view root : {SiteRootFr, SiteRootEn, SecureSiteRoot}) {
        if (IsOnSite(url, root)) {
            return NewWindowPlace::View;
        }
    }
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") ||
        StartsWithNoCase(url, "mailto:")) {
        return NewWindowPlace::Desktop;
    }
    if (StartsWithNoCase(url, "file:")) {
        for (const LanguageProfile* profile : {&FrenchProfile, &EnglishProfile}) {
            const std::string folder = JoinPath(programDir, profile->InstalledFolder);
            if (IsInFolder(url, BrowserUrlFor(EngineLoadableAddress(folder), currentFolder))) {
                return NewWindowPlace::View;
            }
        }
    }
    return NewWindowPlace::Nowhere;
}

LinkPlace PlaceForLink(std::string_view url) {
    if (url == ContentsLink) {
        return LinkPlace::Contents;
    }
    if (StartsWithNoCase(url, "mailto:")) {
        return LinkPlace::MailProgram;
    }
    for (std::string_view scheme : {"http:", "https:", "file:", "about:"}) {
        if (StartsWithNoCase(url, scheme)) {
            return LinkPlace::View;
        }
    }
    return LinkPlace::Nowhere;
}
