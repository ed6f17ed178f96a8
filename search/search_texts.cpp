/*
 * Holds the French and English wordings and picks one set by language profile. The accented
 * letters, quotation marks and apostrophes are single Windows-1252 bytes written as hex escapes.
 * SearchTextsFor returns a reference to one of two constants, so nothing is copied.
 */
#include "search/search_texts.h"

// A hex escape takes in every hex digit after it, so a literal is split where the next letter is
// one: "d\xE9" "but", "n\x92" "est".
const SearchTexts FrenchSearchTexts = {
    .Code = "fr",
    .Stemming = "french",
    .ButtonCaption = "Toutes les pages",
    .TitlePrefix = "Recherche : ",
    .CountOne = "1 page contient \xAB %s \xBB.",
    .CountMany = "%d pages contiennent \xAB %s \xBB.",
    .NoMatch = "Aucune page ne contient \xAB %s \xBB.",
    .Corrected = "R\xE9sultats pour \xAB %s \xBB",
    .NoMatchAdvice = "Essayez avec moins de mots ou avec le d\xE9"
                     "but d\x92un mot, ou consultez ",
    .IndexLink = "l\x92index",
    .NoMatchAdviceEnd = ".",
    .NotInstalled = "La recherche porte sur le manuel install\xE9, qui n\x92"
                    "est pas sur cet "
                    "ordinateur. Consultez ",
    .OnlineIndexLink = "l\x92index en ligne",
    .NotInstalledEnd = ".",
};

const SearchTexts EnglishSearchTexts = {
    .Code = "en",
    .Stemming = "english",
    .ButtonCaption = "All pages",
    .TitlePrefix = "Search: ",
    .CountOne = "1 page contains \x93%s\x94.",
    .CountMany = "%d pages contain \x93%s\x94.",
    .NoMatch = "No page contains \x93%s\x94.",
    .Corrected = "Showing results for \x93%s\x94",
    .NoMatchAdvice = "Try fewer words or the start of a word, or see the ",
    .IndexLink = "Index",
    .NoMatchAdviceEnd = ".",
    .NotInstalled = "Search covers the installed manual, which is not on this computer. See the ",
    .OnlineIndexLink = "online Index",
    .NotInstalledEnd = ".",
};

// Profiles are compared by address: a copy of FrenchProfile would get the English texts, as any
// other profile does.
const SearchTexts& SearchTextsFor(const LanguageProfile& profile) {
    return &profile == &FrenchProfile ? FrenchSearchTexts : EnglishSearchTexts;
}
