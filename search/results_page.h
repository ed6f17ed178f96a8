#pragma once

#include "display/language_profiles.h"
#include "search/search_index.h"

#include <optional>
#include <string>
#include <string_view>

// The viewer's own scheme: its pages are made in memory and never come from a file or the web.
inline constexpr std::string_view SearchScheme = "sorvhelp-search";
inline bool IsSearchSchemeAddress(std::string_view address) {
    return address.starts_with(SearchScheme) &&
           address.substr(SearchScheme.size()).starts_with(':');
}

// "sorvhelp-search://results/LANG?q=WORDS": the results page of the words in a language.
std::string ResultsAddress(const LanguageProfile& profile, std::string_view typed);
// "sorvhelp-search://open/LANG/FILE?find=TEXT": a page of the installed manual, to be shown with
// the find bar open on TEXT (no find bar without it).
std::string OpenAddress(const LanguageProfile& profile, std::string_view file,
                        std::string_view find);

struct SearchAddress {
    enum class Kind { Results, Open };
    Kind What = Kind::Results;
    const LanguageProfile* Profile = nullptr;
    // The words of a results page.
    std::string Typed;
    // The page to open: a plain file name of the installed folder, and the text to find.
    std::string File;
    std::string Find;
};

// Nothing when the address is not one of the viewer's own or names no plain file of the folder.
std::optional<SearchAddress> ParseSearchAddress(std::string_view address);

// The results page as UTF-8 HTML: the title and heading "Search: WORDS", the count, then each
// result's title as a link, best first, with its excerpt, the matched words marked.
std::string ResultsPageHtml(const LanguageProfile& profile, std::string_view typed,
                            const SearchResults& results);
// The page shown when the manual is not installed: no search, a link to the online Index.
std::string NotInstalledPageHtml(const LanguageProfile& profile, std::string_view typed);
