#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Roots of the maker's web site: a scheme and a host, no path, no trailing slash. Set at build
// time.
extern const std::string_view SiteRootFr;
extern const std::string_view SiteRootEn;
extern const std::string_view SecureSiteRoot;

// A page of the web site: a root followed by a fixed path (empty for the home page).
struct WebTarget {
    std::string_view Root;
    std::string_view Path;
};

// The fixed texts and paths of one language of the manual: every text the viewer shows in it.
// Texts are Windows-1252 bytes; relative file names use '/' and are joined with the platform's
// separator.
struct LanguageProfile {
    std::string_view WindowCaption;
    std::string_view BackCaption;
    std::string_view NextCaption;
    std::string_view ContentsCaption;
    std::string_view GlossaryCaption;
    std::string_view ProbeFile;
    std::string_view InstalledFolder;
    WebTarget OnlineManual;
    std::string_view GlossaryFile;
    std::string_view PageFilePrefix;
    // Page codes -1 to -5, in that order.
    std::array<WebTarget, 5> WebTargets;
    // The find bar: the field's label, its two buttons, and the count beside them, whose first
    // "%d" is the current match and second the number of matches.
    std::string_view FindCaption;
    std::string_view FindNextCaption;
    std::string_view FindPreviousCaption;
    std::string_view FindNotFound;
    std::string_view FindCountPattern;
    std::string_view FindCloseCaption;
    // The items of the view's context menu.
    std::string_view MenuBack;
    std::string_view MenuNext;
    std::string_view MenuCopy;
    std::string_view MenuCopyLink;
    std::string_view MenuSelectAll;
    std::string_view MenuFind;
    std::string_view MenuPrint;
    std::string_view MenuZoomIn;
    std::string_view MenuZoomOut;
    std::string_view MenuZoomReset;
    // The pages the viewer shows in the view when a page cannot be shown: the heading and the
    // sentence of a missing page of the installed manual and of a web page whose site cannot be
    // reached, and the caption of the link to the contents under them.
    std::string_view MissingPageTitle;
    std::string_view MissingPageText;
    std::string_view UnreachableTitle;
    std::string_view UnreachableText;
    // A local file the manual's rule refuses (outside the manual, not a file, too large), and a
    // page the viewer ended because it stopped responding, used too much memory or kept the
    // machine busy.
    std::string_view RefusedTitle;
    std::string_view RefusedText;
    std::string_view UnresponsiveTitle;
    std::string_view UnresponsiveText;
    std::string_view MemoryTitle;
    std::string_view MemoryText;
    std::string_view BusyTitle;
    std::string_view BusyText;
    std::string_view ErrorContentsLink;
    // Searching every page: the language's code in the results page's addresses and its lang
    // attribute, the find bar's button, the results page's title, its count, where "%s" stands for
    // the words asked and "%d" for a number of pages, the no-match advice around a link to the
    // Index page, and without an installed manual the text around a link to the online Index.
    std::string_view SearchCode;
    std::string_view SearchButtonCaption;
    std::string_view SearchTitlePrefix;
    std::string_view SearchCountOne;
    std::string_view SearchCountMany;
    std::string_view SearchNoMatch;
    // Above the results when the words typed found nothing or very little and others were
    // searched instead: "%s" stands for those.
    std::string_view SearchCorrected;
    std::string_view SearchNoMatchAdvice;
    std::string_view SearchIndexLink;
    std::string_view SearchNoMatchAdviceEnd;
    std::string_view SearchNotInstalled;
    std::string_view SearchOnlineIndexLink;
    std::string_view SearchNotInstalledEnd;
    // The Snowball stemmer of the language's words in the search.
    const char* SearchStemming;
    // The viewer's own box for a page's alert, confirm and prompt: its title (never the page's
    // address) and its two buttons.
    std::string_view DialogTitle;
    std::string_view DialogOk;
    std::string_view DialogCancel;
};

extern const LanguageProfile FrenchProfile;
extern const LanguageProfile EnglishProfile;

// 1 selects French; every other language code selects English.
const LanguageProfile& ProfileFor(std::int16_t language);

// The fixed pages: the glossary and the Index, which the toolbar shows, and the three contents
// pages that the host's flags choose from (bit value 2, bit value 4, neither).
inline constexpr std::int16_t GlossaryPage = 0;
inline constexpr std::int16_t IndexPage = 4;
inline constexpr std::int16_t ContentsPageOfFlag2 = 1;
inline constexpr std::int16_t ContentsPageOfFlag4 = 2;
inline constexpr std::int16_t ContentsPageOfNoFlag = 3;
