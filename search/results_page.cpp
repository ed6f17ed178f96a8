/*
 * Builds the HTML of the search pages and converts between the viewer's own addresses and their
 * parts. ResultsAddress and OpenAddress write what ParseSearchAddress reads back, so the two
 * directions have to agree on the scheme, the host strings, the parameter names and the percent
 * encoding. ResultsPageHtml writes the hits as links made by OpenAddress, with the find text taken
 * from each hit's excerpt. Profile texts go through Text to become UTF-8 before they are joined to
 * the typed words. The functions here keep no state between calls.
 */
#include "search/results_page.h"

#include "common/text.h"
#include "common/windows1252.h"
#include "display/page_address.h"

#include <cstdio>

namespace {

// Both hosts begin with "://", so ParseSearchAddress can match them directly on what remains after
// the scheme.
constexpr std::string_view ResultsHost = "://results/";
constexpr std::string_view OpenHost = "://open/";

// Letters, digits and "-_.~" stay; any other byte becomes "%" and two hex digits, so "é" in UTF-8
// gives "%C3%A9". A typed "&" or "=" is encoded as well and cannot be taken for a separator in
// Parameter.
std::string PercentEncoded(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned because a negative char would give Hex a negative index.
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

// The value of one parameter of a query string, decoded; empty when absent.
std::string Parameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        // The size test makes pair[name.size()] readable. The "=" must follow at once, so
        // "query=x" is not taken for "q", and when a name is repeated the first one wins.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=') {
            return PercentDecoded(pair.substr(name.size() + 1));
        }
        // The last pair needs its own case: npos + 1 wraps to 0, and substr would then give the
        // same pair again without end.
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    }
    return {};
}

const LanguageProfile* ProfileOfCode(std::string_view code) {
    if (code == FrenchProfile.SearchCode) {
        return &FrenchProfile;
    }
    if (code == EnglishProfile.SearchCode) {
        return &EnglishProfile;
    }
    return nullptr;
}

// A page name of the installed folder: no separator, no parent, not hidden, a page's extension.
bool PlainPageName(std::string_view name) {
    if (name.empty() || name.front() == '.') {
        return false;
    }
    for (char c : name) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                             (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.';
        if (!allowed) {
            return false;
        }
    }
    // The test is case-sensitive, so "page.HTM" is refused.
    return name.ends_with(".htm") || name.ends_with(".html");
}

std::string Text(std::string_view windows1252) {
    return Windows1252ToUtf8(windows1252);
}

// A profile text with its "%s" replaced by the escaped words and its "%d" by count.
std::string Filled(std::string_view pattern, std::string_view typed, int count) {
    std::string out;
    const std::string text = Text(pattern);
    // The pattern is read once and inserted words are not read again, so a "%d" typed by the
    // reader stays as typed. At the last character compare sees one character, so a lone "%" at
    // the end is copied.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "%s") == 0) {
            out += HtmlEscaped(typed);
            ++i;
        } else if (text.compare(i, 2, "%d") == 0) {
            out += std::to_string(count);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Leaves the body and html elements open; the two page functions close them.
std::string PageStart(const LanguageProfile& profile, std::string_view typed) {
    const std::string title = HtmlEscaped(Text(profile.SearchTitlePrefix)) + HtmlEscaped(typed);
    const std::string code(profile.SearchCode);
    return "<!DOCTYPE html>\n<html lang=\"" + code +
           "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n<style>body{font-family:sans-serif;margin:1em 1.5em}"
           "ol{padding-left:1.5em}li{margin:.6em 0}.excerpt{display:block;color:#333}"
           "mark{background:#ffe680;color:inherit}</style>\n</head>\n<body>\n<h1>" +
           title + "</h1>\n";
}

// The address is escaped here, but text goes in as it is, so callers must pass finished HTML.
std::string Link(std::string_view href, const std::string& text) {
    return "<a href=\"" + HtmlEscaped(href) + "\">" + text + "</a>";
}

std::string MarkedExcerpt(std::string_view excerpt) {
    std::string out;
    // Escaping comes before the markers are replaced; the other way round, the mark tags would be
    // escaped too.
    for (char c : HtmlEscaped(excerpt)) {
        if (c == MatchStart) {
            out += "<mark>";
        } else if (c == MatchEnd) {
            out += "</mark>";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string ResultsAddress(const LanguageProfile& profile, std::string_view typed) {
    return std::string(SearchScheme) + std::string(ResultsHost) + std::string(profile.SearchCode) +
           "?q=" + PercentEncoded(typed);
}

std::string OpenAddress(const LanguageProfile& profile, std::string_view file,
                        std::string_view find) {
    std::string address = std::string(SearchScheme) + std::string(OpenHost) +
                          std::string(profile.SearchCode) + "/" + PercentEncoded(file);
    if (!find.empty()) {
        address += "?find=" + PercentEncoded(find);
    }
    return address;
}

std::optional<SearchAddress> ParseSearchAddress(std::string_view address) {
    if (!address.starts_with(SearchScheme)) {
        return std::nullopt;
    }
    address.remove_prefix(SearchScheme.size());
    SearchAddress parsed;
    if (address.starts_with(ResultsHost)) {
        address.remove_prefix(ResultsHost.size());
        parsed.What = SearchAddress::Kind::Results;
    } else if (address.starts_with(OpenHost)) {
        address.remove_prefix(OpenHost.size());
        parsed.What = SearchAddress::Kind::Open;
    } else {
        return std::nullopt;
    }
    // The query is cut off first, so the slash looked for below belongs to the path and not to the
    // words.
    const std::size_t question = address.find('?');
    const std::string_view path = address.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : address.substr(question + 1);
    const std::size_t slash = path.find('/');
    // Without a slash, substr(0, npos) gives the whole path, which is what a results address
    // holds: the language code alone.
    parsed.Profile = ProfileOfCode(path.substr(0, slash));
    if (parsed.Profile == nullptr) {
        return std::nullopt;
    }
    if (parsed.What == SearchAddress::Kind::Results) {
        if (slash != std::string_view::npos) {
            return std::nullopt;
        }
        // A missing "q" leaves Typed empty, and the address still counts as a results page.
        parsed.Typed = Parameter(query, "q");
        return parsed;
    }
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    // The name is decoded before it is checked, so "%2F" is seen as the separator it stands for.
    parsed.File = PercentDecoded(path.substr(slash + 1));
    if (!PlainPageName(parsed.File)) {
        return std::nullopt;
    }
    parsed.Find = Parameter(query, "find");
    return parsed;
}

std::string ResultsPageHtml(const LanguageProfile& profile, std::string_view typed,
                            const SearchResults& results) {
    std::string html = PageStart(profile, typed);
    // The index link carries no find text. Its file name is built here and has to pass
    // PlainPageName to be accepted when the link is parsed.
    if (results.Count == 0) {
        html += "<p>" + Filled(profile.SearchNoMatch, typed, 0) + "</p>\n<p>" +
                HtmlEscaped(Text(profile.SearchNoMatchAdvice)) +
                Link(OpenAddress(
                         profile,
                         std::string(profile.PageFilePrefix) + ZeroPadded3(IndexPage) + ".htm", {}),
                     HtmlEscaped(Text(profile.SearchIndexLink))) +
                HtmlEscaped(Text(profile.SearchNoMatchAdviceEnd)) + "</p>\n";
    } else {
        // Words that found nothing or very little were replaced: the page says by which.
        const std::string_view searched = results.Corrected.empty() ? typed : results.Corrected;
        if (!results.Corrected.empty()) {
            html +=
                "<p class=\"corrected\">" + Filled(profile.SearchCorrected, searched, 0) + "</p>\n";
        }
        // Count covers all the pages matched, while Hits stops at the limit given to the search,
        // so the number can exceed the list below.
        html += "<p>" +
                Filled(results.Count == 1 ? profile.SearchCountOne : profile.SearchCountMany,
                       searched, results.Count) +
                "</p>\n<ol>\n";
        // The words come from the text really searched, so after a correction the find text
        // follows the corrected words and not the typed ones.
        const std::vector<ReaderWord> words = ReaderWords(searched);
        for (const SearchHit& hit : results.Hits) {
            html += "<li>" +
                    Link(OpenAddress(profile, hit.File, PageSpellingOfMatch(hit.Excerpt, words)),
                         HtmlEscaped(hit.Title.empty() ? hit.File : hit.Title)) +
                    "<span class=\"excerpt\">" + MarkedExcerpt(hit.Excerpt) + "</span></li>\n";
        }
        html += "</ol>\n";
    }
    return html + "</body>\n</html>\n";
}

std::string NotInstalledPageHtml(const LanguageProfile& profile, std::string_view typed) {
    const std::string index = PageAddress(profile, {}, false, IndexPage, 0);
    return PageStart(profile, typed) + "<p>" + HtmlEscaped(Text(profile.SearchNotInstalled)) +
           Link(index, HtmlEscaped(Text(profile.SearchOnlineIndexLink))) +
           HtmlEscaped(Text(profile.SearchNotInstalledEnd)) + "</p>\n</body>\n</html>\n";
}
