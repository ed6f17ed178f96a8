#pragma once

#include "display/language_profiles.h"

#include <string>

// Where the reader stands among the matches of the find bar's text: match Current (from 1) of
// Count, or no match at all when Count is 0. Going on from the last match wraps to the first,
// as the engine's search does.
struct FindProgress {
    int Count = 0;
    int Current = 0;
    bool operator==(const FindProgress&) const = default;
};

// A new search stands on its first match.
FindProgress FirstMatchOf(int count);
FindProgress NextMatch(FindProgress progress);
FindProgress PreviousMatch(FindProgress progress);

// The count shown beside the find field in the profile's language, as Windows-1252 bytes:
// "3 of 12", or the profile's text for no match.
std::string FindCountText(const LanguageProfile& profile, FindProgress progress);
