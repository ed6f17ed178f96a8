#include "browsing/address_rules.h"

#include "common/file_access.h"
#include "common/file_names.h"
#include "common/manual_files.h"
#include "common/text.h"
#ifdef _WIN32
#include "common/code_pages.h"
#endif
#include "browsing/engine_address.h"
#include "display/language_profiles.h"

#include <cctype>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A web address on one of the maker's site roots: the root, then a path, query, fragment or
// nothing, so that a longer host name sharing the root's beginning does not count.
bool IsOnSite(std::string_view url, std::string_view root) {
    if (!StartsWithNoCase(url, root)) {
        return false;
    }
    const std::string_view rest = url.substr(root.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The local path of a file: address inside folder (a local folder ending in a separator, whose
// address is folderUrl), compared after percent-decoding since the engine and the viewer may
// encode the same path differently; nothing when the address lies outside, a ".." segment
// included. The query and fragment are no part of the path.
std::optional<std::string> PathInFolder(std::string_view url, const std::string& folder,
                                        const std::string& folderUrl) {
    const std::string path = PercentDecoded(url.substr(0, url.find_first_of("?#")));
    const std::string prefix = PercentDecoded(folderUrl);
    if (!path.starts_with(prefix) || path.find("/../", prefix.size() - 1) != std::string::npos ||
        path.ends_with("/..")) {
        return std::nullopt;
    }
    std::string relative = path.substr(prefix.size());
#ifdef _WIN32
    // The address holds UTF-8; the folder is text of the ANSI code page.
    relative = NarrowFrom(WideFromUtf8(relative), CP_ACP);
#endif
    return JoinPath(folder, relative);
}

} // namespace

ManualFolders ManualFoldersUnder(std::string_view programDir) {
    ManualFolders manual{{}, std::string(programDir)};
    for (const LanguageProfile* profile : {&FrenchProfile, &EnglishProfile}) {
        const std::string folder = JoinPath(programDir, profile->InstalledFolder);
        manual.Folders.push_back(folder);
        const std::string alias = EngineLoadableAddress(folder);
        if (alias != folder) {
            manual.Folders.push_back(alias);
        }
    }
    return manual;
}

bool ViewMayLoad(std::string_view url, std::string_view programDir,
                 const std::function<std::string()>& currentFolder) {
    if (!StartsWithNoCase(url, "file:")) {
        return true;
    }
    const ManualFolders manual = ManualFoldersUnder(programDir);
    for (const LanguageProfile* profile : {&FrenchProfile, &EnglishProfile}) {
        const std::string folder =
            EngineLoadableAddress(JoinPath(programDir, profile->InstalledFolder));
        const std::optional<std::string> path =
            PathInFolder(url, folder, BrowserUrlFor(folder, currentFolder));
        if (path) {
            return CheckManualFile(*path, manual).Verdict != ManualFileVerdict::Refused;
        }
    }
    return false;
}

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
    if (StartsWithNoCase(url, "file:") && ViewMayLoad(url, programDir, currentFolder)) {
        return NewWindowPlace::View;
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
