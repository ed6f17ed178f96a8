#pragma once

#include "search/page_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// One word as the reader typed it, and the term it asks the index for: the word with a final "s"
// dropped when three letters or more remain; a word of three letters or more matches as the
// start of a word, a shorter one only whole.
struct ReaderWord {
    std::string Typed;
    std::string Stem;
    bool Prefix = false;
    bool operator==(const ReaderWord&) const = default;
};

// The words of what the reader typed: runs of letters and digits (any non-ASCII character counts
// as a letter, and the index's tokenizer splits further). Everything else (quotes, "*", "-",
// parentheses) only separates words, so the reader's text is never query syntax.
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
};

// A full-text index of pages, held in memory only: case and accents are folded, and "œ" and "æ"
// match "oe" and "ae". Ranked by bm25 with the title weighing more than the body. Not safe for
// two threads at once.
class SearchIndex {
  public:
    // Throws std::runtime_error when the index cannot be made.
    SearchIndex();
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    void Add(std::string_view file, const PageText& page);
    // Ends the adding: the pages are committed and the index merged into one segment.
    void Complete();
    // Pages holding every word of the reader's text, at most limit of them.
    SearchResults Find(std::string_view typed, std::size_t limit, bool excerpts = true) const;
    // Bytes of memory the index holds.
    std::int64_t MemoryBytes() const;

  private:
    sqlite3* Db = nullptr;
};

// A case- and accent-blind form of UTF-8 text for comparisons: ASCII and Latin-1 letters lowered
// and stripped of accents, "œ" and "æ" as two letters.
std::string FoldedForMatching(std::string_view text);

// The text the find bar looks for in a result's page: the first matched word of its excerpt as
// the page spells it, cut to the start the reader asked for when the word matched as a prefix
// (so "mesure" finds "mesures" too); the first word typed when the excerpt marks none.
std::string PageSpellingOfMatch(std::string_view excerpt, const std::vector<ReaderWord>& words);
