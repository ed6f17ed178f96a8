#pragma once

#include "display/language_profiles.h"

#include <string_view>

// The texts of searching every page, in one language, as Windows-1252 bytes. "%s" stands for the
// words asked and "%d" for a number of pages.
struct SearchTexts {
    // The code of the language in the results page's addresses and its lang attribute.
    std::string_view Code;
    std::string_view ButtonCaption;
    std::string_view TitlePrefix;
    std::string_view CountOne;
    std::string_view CountMany;
    std::string_view NoMatch;
    // The no-match advice, around a link to the Index page.
    std::string_view NoMatchAdvice;
    std::string_view IndexLink;
    std::string_view NoMatchAdviceEnd;
    // Without an installed manual, around a link to the online Index.
    std::string_view NotInstalled;
    std::string_view OnlineIndexLink;
    std::string_view NotInstalledEnd;
};

extern const SearchTexts FrenchSearchTexts;
extern const SearchTexts EnglishSearchTexts;

// The texts that go with a language profile.
const SearchTexts& SearchTextsFor(const LanguageProfile& profile);

// The page code of the Index page, which the toolbar's Index button shows.
inline constexpr int IndexPage = 4;
