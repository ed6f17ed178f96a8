#pragma once

#include "search/page_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sb_stemmer;

// One word as the reader typed it, and the term it asks the index for: the word with a final "s"
// dropped when three letters or more remain; a word of three letters or more matches as the
// start of a word, a shorter one only whole.
struct ReaderWord {
    std::string Typed;
    std::string Stem;
    bool Prefix = false;
    bool operator==(const ReaderWord&) const = default;
};

// The words of what the reader typed: runs of letters and digits (any non-ASCII character but the
// apostrophe U+2019 counts as a letter, and the index's tokenizer splits further). Everything else
// (quotes, "*", "-", parentheses) only separates words, so the reader's text is never query
// syntax. A French elided word ("l'", "d’", "qu’", ...) is left out, as the index leaves it out.
std::vector<ReaderWord> ReaderWords(std::string_view typed);

// The index's query asking for every word, each as a quoted string: "NEAR" or "OR" are words.
std::string MatchExpression(const std::vector<ReaderWord>& words);

// Start and end of the matched words in an excerpt.
inline constexpr char MatchStart = '\x01';
inline constexpr char MatchEnd = '\x02';

struct SearchHit {
    std::string File;
    std::string Title;
    // About sixteen words of the body around the best match, the matched words between MatchStart
    // and MatchEnd; empty when excerpts were not asked for.
    std::string Excerpt;
};

struct SearchResults {
    // Pages that hold every word; Hits holds the best of them, best first.
    int Count = 0;
    std::vector<SearchHit> Hits;
    // The words searched in place of those typed, which found nothing or very little; empty when
    // the words typed were searched.
    std::string Corrected;
};

// A full-text index of pages, held in memory only: case and accents are folded, "œ" and "æ"
// match "oe" and "ae", and French elision is folded ("d’orgue", "d'orgue" and "dorgue" meet).
// Ranked by bm25 with the title, then the headings, weighing more than the body, words close
// together above the same words scattered, and listing pages (the contents, the index, the
// glossary) after the others unless their title holds every word. Words that find nothing or
// very little are replaced by the closest word of the pages' own (an edit or two away). Not safe
// for two threads at once.
class SearchIndex {
  public:
    // With a Snowball language ("french", "english"), words are stemmed as well. Throws
    // std::runtime_error when the index cannot be made.
    explicit SearchIndex(std::string_view stemming = {});
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // A listing page lists the manual's terms: the contents, the index, the glossary.
    void Add(std::string_view file, const PageText& page, bool listing = false);
    // Ends the adding: the pages are committed and the index merged into one segment.
    void Complete();
    // Pages holding every word of the reader's text, at most limit of them.
    SearchResults Find(std::string_view typed, std::size_t limit, bool excerpts = true) const;
    // Bytes of memory the index holds.
    std::int64_t MemoryBytes() const;

  private:
    SearchResults Rank(const std::vector<ReaderWord>& words, std::size_t limit,
                       bool excerpts) const;
    // The word as the index holds its terms: folded, and stemmed.
    std::string Term(std::string_view word) const;
    // The pages that hold the word, as far as the vocabulary tells (the most of any of its terms).
    int PagesOf(const ReaderWord& word) const;
    // The closest term of the vocabulary, on NeighbourShare times as many pages.
    std::optional<std::string> Neighbour(const ReaderWord& word, int pages) const;

    sqlite3* Db = nullptr;
    sb_stemmer* Stemmer = nullptr;
    std::vector<std::int64_t> Listings;
    // Every term with the number of pages that hold it, sorted.
    std::vector<std::pair<std::string, int>> Vocabulary;
};

// A case- and accent-blind form of UTF-8 text for comparisons: ASCII and Latin-1 letters lowered
// and stripped of accents, "œ" and "æ" as two letters.
std::string FoldedForMatching(std::string_view text);

// The text the find bar looks for in a result's page: the first matched word of its excerpt as
// the page spells it, cut to the start the reader asked for when the word matched as a prefix
// (so "mesure" finds "mesures" too); the first word typed when the excerpt marks none.
std::string PageSpellingOfMatch(std::string_view excerpt, const std::vector<ReaderWord>& words);
