/*
 * Moves a reader's position through a search's matches, wrapping at both ends, and writes it into
 * the profile's pattern.
 */
#include "browsing/find_count.h"

FindProgress FirstMatchOf(int count) {
    return count > 0 ? FindProgress{count, 1} : FindProgress{};
}

FindProgress NextMatch(FindProgress progress) {
    if (progress.Count == 0) {
        return progress;
    }
    return {progress.Count, progress.Current % progress.Count + 1};
}

FindProgress PreviousMatch(FindProgress progress) {
    if (progress.Count == 0) {
        return progress;
    }
    // Adding Count - 2 keeps the left side of % from going negative: from 1 of 12, (1 + 10) % 12 +
    // 1 gives 12.
    return {progress.Count, (progress.Current + progress.Count - 2) % progress.Count + 1};
}

std::string FindCountText(const LanguageProfile& profile, FindProgress progress) {
    if (progress.Count == 0) {
        return std::string(profile.FindNotFound);
    }
    // The pattern's first "%d" takes the current match, the second the count.
    const int numbers[] = {progress.Current, progress.Count};
    std::string text;
    std::size_t used = 0;
    const std::string_view pattern = profile.FindCountPattern;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        // Once both numbers are used, a further "%d" is copied as text instead of reading past the
        // array.
        if (pattern.substr(at, 2) == "%d" && used < std::size(numbers)) {
            text += std::to_string(numbers[used++]);
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}
