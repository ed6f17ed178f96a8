// Any page is read without a fault, its text free of control characters; whatever the reader
// types is never query syntax: a page holding the typed text is found by it (for ASCII text,
// whose words the index splits as the reader's words are split), and nothing throws.
#include "common/text.h"
#include "search/page_text.h"
#include "search/results_page.h"
#include "search/search_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string_view typed = input.substr(0, std::min(split, std::size_t{200}));
    const std::string_view html =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const PageText page = ExtractPageText(html);
    if (HasControl(page.Title) || HasControl(page.Body)) {
        std::abort();
    }
    // The checker's reading of the same page: the same text, and places inside the page.
    const PageReading reading = ReadPage(html);
    if (reading.Text.Title != page.Title || reading.Text.Body != page.Body) {
        std::abort();
    }
    const auto lines = 1 + std::count(html.begin(), html.end(), '\n');
    for (const PageReference& reference : reading.References) {
        if (reference.Place.Line < 1 || reference.Place.Line > lines ||
            reference.Place.Column < 1) {
            std::abort();
        }
    }
    for (const MarkupProblem& problem : reading.Problems) {
        const SourcePlace places[] = {problem.Place, problem.Other};
        for (const SourcePlace& place : places) {
            if (&place != &places[0] && place.Line == 0) {
                continue;
            }
            if (place.Line < 1 || place.Line > lines || place.Column < 1) {
                std::abort();
            }
        }
    }
    SearchIndex index;
    index.Add("page.htm", page);
    index.Add("typed.htm", ExtractPageText("<meta charset=utf-8><p>" + HtmlEscaped(typed)));
    index.Complete();
    const SearchResults results = index.Find(typed, 50);
    const bool ascii = std::all_of(typed.begin(), typed.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && !ReaderWords(typed).empty() &&
        std::none_of(results.Hits.begin(), results.Hits.end(),
                     [](const SearchHit& hit) { return hit.File == "typed.htm"; })) {
        std::abort();
    }
    ResultsPageHtml(EnglishProfile, typed, results);
    return 0;
}
