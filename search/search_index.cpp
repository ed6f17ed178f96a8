/*
 * Keeps pages in an in-memory SQLite FTS5 table and answers the reader's words with ranked hits.
 * The constructor registers a tokenizer, creates the table with it and opens a transaction; Add
 * inserts into that transaction and Complete commits it, so the calls come in that order. Find
 * turns the typed text into words, the words into a match expression, and the matches into a count
 * and a short sorted list. The same tokenizer reads pages and queries, so both are folded alike.
 * PageSpellingOfMatch works on a finished excerpt and folds text by itself, without the database.
 */
#include "search/search_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Every byte from 0x80 up counts as part of a word, so a multi-byte UTF-8 character is never split
// between two words.
bool WordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "été" is 3 although it
// takes 5 bytes.
std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80;
    }
    return count;
}

// The reader's "œ" and "æ" (lowercase, as the inner tokenizer gives them) as "oe" and "ae".
std::string FoldLigatures(std::string_view token) {
    std::string out;
    out.reserve(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (i + 1 < token.size() && token[i] == '\xC5' && token[i + 1] == '\x93') {
            out += "oe";
            ++i;
        } else if (i + 1 < token.size() && token[i] == '\xC3' && token[i + 1] == '\xA6') {
            out += "ae";
            ++i;
        } else {
            out += token[i];
        }
    }
    return out;
}

// A tokenizer over unicode61 (remove_diacritics 2) that folds the two ligatures, which unicode61
// keeps as letters of their own. The token's offsets stay those of the original text, so excerpts
// show the page's own spelling.
struct LigatureTokenizer {
    fts5_tokenizer Inner;
    Fts5Tokenizer* InnerInstance;
};

// The callback and context FTS5 handed to Tokenize, carried through the inner tokenizer to
// PassToken.
struct TokenPass {
    void* Context;
    int (*Token)(void*, int, const char*, int, int, int);
};

// Called by the inner tokenizer for each token. Both ligatures begin with byte C5 or C3, so a
// token without either byte goes on uncopied. Other letters share those lead bytes, and
// FoldLigatures leaves them as they are. The folded copy lives until the outer callback returns.
int PassToken(void* data, int flags, const char* token, int size, int start, int end) {
    auto* pass = static_cast<TokenPass*>(data);
    const std::string_view text(token, static_cast<std::size_t>(size));
    if (text.find('\xC5') == std::string_view::npos &&
        text.find('\xC3') == std::string_view::npos) {
        return pass->Token(pass->Context, flags, token, size, start, end);
    }
    const std::string folded = FoldLigatures(text);
    return pass->Token(pass->Context, flags, folded.data(), static_cast<int>(folded.size()), start,
                       end);
}

// The first argument is the user data given at registration, here the FTS5 API itself, which is
// needed to look up unicode61. The out pointer is set only when the inner tokenizer exists, so a
// failure leaves nothing to delete.
int CreateTokenizer(void* api, const char**, int, Fts5Tokenizer** out) {
    auto* fts = static_cast<fts5_api*>(api);
    void* innerData = nullptr;
    fts5_tokenizer inner{};
    int rc = fts->xFindTokenizer(fts, "unicode61", &innerData, &inner);
    if (rc != SQLITE_OK) {
        return rc;
    }
    const char* options[] = {"remove_diacritics", "2"};
    Fts5Tokenizer* instance = nullptr;
    rc = inner.xCreate(innerData, options, 2, &instance);
    if (rc != SQLITE_OK) {
        return rc;
    }
    *out = reinterpret_cast<Fts5Tokenizer*>(new LigatureTokenizer{inner, instance});
    return SQLITE_OK;
}

// The inner instance goes first, through its own xDelete, because the wrapper holds the pointers
// needed to free it.
void DeleteTokenizer(Fts5Tokenizer* tokenizer) {
    auto* own = reinterpret_cast<LigatureTokenizer*>(tokenizer);
    own->Inner.xDelete(own->InnerInstance);
    delete own;
}

// The pass can live on the stack because xTokenize makes all its callbacks before it returns.
int Tokenize(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int size,
             int (*token)(void*, int, const char*, int, int, int)) {
    auto* own = reinterpret_cast<LigatureTokenizer*>(tokenizer);
    TokenPass pass{context, token};
    return own->Inner.xTokenize(own->InnerInstance, &pass, flags, text, size, PassToken);
}

// FTS5 gives out its API through a pointer bound to "SELECT fts5(?1)", and the step writes it into
// api. Without FTS5 the prepare fails and the result stays null, which the constructor checks.
fts5_api* Fts5Of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

// The message is copied before sqlite3_free, since SQLite allocated it and the throw would
// otherwise leak it.
void Execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("search index: " + message);
    }
}

struct StatementFree {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFree>;

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("search index: ") + sqlite3_errmsg(db));
    }
    return Statement(statement);
}

// A NULL column gives a null pointer, which must not reach the std::string constructor, and
// becomes an empty string.
std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? std::string(text) : std::string();
}

// Appends one character in folded form. For "É", code 0xC9, the table index is 9, which holds 'e'.
// The two ligatures are handled before the table because they give two letters; thorn (0xDE, 0xFE)
// is kept as it is despite its table entry. Whatever has no folding is copied from its original
// bytes.
void AppendFolded(std::string& out, char32_t code, std::string_view original) {
    static constexpr const char* Latin1 =
        // U+00C0 to U+00FF: the base letter, or '?' for a character kept as it is.
        "aaaaaaeceeeeiiii"
        "dnooooo?ouuuuyt?"
        "aaaaaaeceeeeiiii"
        "dnooooo?ouuuuyty";
    if (code < 0x80) {
        out += static_cast<char>(code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code);
    } else if (code == 0xC6 || code == 0xE6) {
        out += "ae";
    } else if (code == 0x152 || code == 0x153) {
        out += "oe";
    } else if (code == 0x178) {
        out += 'y';
    } else if (code >= 0xC0 && code <= 0xFF && Latin1[code - 0xC0] != '?' && code != 0xDE &&
               code != 0xFE) {
        out += Latin1[code - 0xC0];
    } else {
        out += original;
    }
}

} // namespace

// Cuts the text into runs of word bytes. "mesures" gives the stem "mesure" with Prefix set; "bus"
// keeps its "s" because it has only three characters; "de" stays whole with Prefix unset.
std::vector<ReaderWord> ReaderWords(std::string_view typed) {
    std::vector<ReaderWord> words;
    std::size_t i = 0;
    while (i < typed.size()) {
        while (i < typed.size() && !WordByte(static_cast<unsigned char>(typed[i]))) {
            ++i;
        }
        const std::size_t start = i;
        while (i < typed.size() && WordByte(static_cast<unsigned char>(typed[i]))) {
            ++i;
        }
        // No word byte was found after the separators, so the text has ended.
        if (i == start) {
            break;
        }
        ReaderWord word;
        word.Typed = std::string(typed.substr(start, i - start));
        word.Stem = word.Typed;
        if ((word.Stem.back() == 's' || word.Stem.back() == 'S') && CodePoints(word.Stem) > 3) {
            word.Stem.pop_back();
        }
        // Measured on the stem, after any "s" is gone.
        word.Prefix = CodePoints(word.Stem) >= 3;
        words.push_back(std::move(word));
    }
    return words;
}

// "mesures de" becomes "mesure"* "de", each stem in double quotes. FTS5 reads the space between
// phrases as AND. The quoting needs no escaping because ReaderWords never lets a quote into a
// stem.
std::string MatchExpression(const std::vector<ReaderWord>& words) {
    std::string expression;
    for (const ReaderWord& word : words) {
        if (!expression.empty()) {
            expression += ' ';
        }
        expression += '"' + word.Stem + '"';
        if (word.Prefix) {
            expression += '*';
        }
    }
    return expression;
}

SearchIndex::SearchIndex() {
    if (sqlite3_open_v2(":memory:", &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message and has to be closed;
        // the text is copied before the close.
        const std::string message = Db != nullptr ? sqlite3_errmsg(Db) : "out of memory";
        sqlite3_close(Db);
        throw std::runtime_error("search index: " + message);
    }
    // The destructor does not run when a constructor throws, so the handle is closed here on every
    // failure after the open.
    try {
        Execute(Db, "PRAGMA temp_store=MEMORY");
        fts5_api* fts = Fts5Of(Db);
        if (fts == nullptr) {
            throw std::runtime_error("search index: SQLite has no FTS5");
        }
        static fts5_tokenizer tokenizer = {CreateTokenizer, DeleteTokenizer, Tokenize};
        // The name must be registered before the table below asks for 'folded'. The third argument
        // is the user data that CreateTokenizer receives.
        if (fts->xCreateTokenizer(fts, "folded", fts, &tokenizer, nullptr) != SQLITE_OK) {
            throw std::runtime_error("search index: the tokenizer cannot be made");
        }
        Execute(Db, "CREATE VIRTUAL TABLE pages USING fts5(title, body, file UNINDEXED, "
                    "tokenize = 'folded')");
        // Left open on purpose: all the inserts of Add share one transaction until Complete
        // commits it.
        Execute(Db, "BEGIN");
    } catch (...) {
        sqlite3_close(Db);
        throw;
    }
}

SearchIndex::~SearchIndex() {
    sqlite3_close(Db);
}

// The texts are bound as SQLITE_STATIC, without a copy, which holds because the statement is
// finalized before this method returns and the arguments outlive it.
void SearchIndex::Add(std::string_view file, const PageText& page) {
    const Statement insert = Prepare(Db, "INSERT INTO pages(title, body, file) VALUES (?, ?, ?)");
    sqlite3_bind_text(insert.get(), 1, page.Title.data(), static_cast<int>(page.Title.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 2, page.Body.data(), static_cast<int>(page.Body.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 3, file.data(), static_cast<int>(file.size()), SQLITE_STATIC);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        throw std::runtime_error(std::string("search index: ") + sqlite3_errmsg(Db));
    }
}

// Ends the transaction the constructor began, so it may run only once: a second COMMIT has no
// transaction to end and throws. The optimize command is an insert into the column named like the
// table, as FTS5 takes its commands.
void SearchIndex::Complete() {
    Execute(Db, "COMMIT");
    Execute(Db, "INSERT INTO pages(pages) VALUES('optimize')");
}

// Count covers every match, while Hits stops at limit. Text without any word gives an empty result
// and runs no query.
SearchResults SearchIndex::Find(std::string_view typed, std::size_t limit, bool excerpts) const {
    SearchResults results;
    const std::vector<ReaderWord> words = ReaderWords(typed);
    if (words.empty()) {
        return results;
    }
    const std::string expression = MatchExpression(words);
    // One pass over the matches gives both the count and the ranking; the columns and excerpts,
    // which cost most, are then made for the pages shown only.
    struct Ranked {
        double Score;
        sqlite3_int64 Row;
    };
    std::vector<Ranked> ranked;
    const Statement scores =
        Prepare(Db, "SELECT rowid, bm25(pages, 10.0, 1.0) FROM pages WHERE pages MATCH ?");
    sqlite3_bind_text(scores.get(), 1, expression.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(scores.get()) == SQLITE_ROW) {
        ranked.push_back(
            {sqlite3_column_double(scores.get(), 1), sqlite3_column_int64(scores.get(), 0)});
    }
    results.Count = static_cast<int>(ranked.size());
    // Only the first shown entries need sorting; the rest served for the count alone.
    const std::size_t shown = std::min(limit, ranked.size());
    // bm25 is lower for a better match; equal scores keep the pages' order.
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown),
                      ranked.end(), [](const Ranked& a, const Ranked& b) {
                          return a.Score != b.Score ? a.Score < b.Score : a.Row < b.Row;
                      });
    if (!excerpts) {
        const Statement page = Prepare(Db, "SELECT file, title FROM pages WHERE rowid = ?");
        for (std::size_t i = 0; i < shown; ++i) {
            sqlite3_bind_int64(page.get(), 1, ranked[i].Row);
            if (sqlite3_step(page.get()) == SQLITE_ROW) {
                results.Hits.push_back({ColumnText(page.get(), 0), ColumnText(page.get(), 1), {}});
            }
            // A statement must be reset before the next row number can be bound to it.
            sqlite3_reset(page.get());
        }
        return results;
    }
    // The pages shown, in one pass over the matches: "+rowid" keeps the list a filter, so the
    // index expands the words (prefixes cost most) once, and only the pages shown get an excerpt.
    std::string rows;
    for (std::size_t i = 0; i < shown; ++i) {
        // Builds a list such as "7,3". It holds nothing but integers from the index, so it can go
        // straight into the SQL. When nothing is to be shown the list is empty, which SQLite
        // accepts.
        rows += (i == 0 ? "" : ",") + std::to_string(ranked[i].Row);
    }
    const std::string sql =
        std::string("SELECT rowid, file, title, snippet(pages, 1, char(1), char(2), "
                    "'\xE2\x80\xA6', 16)") +
        " FROM pages WHERE pages MATCH ?1 AND +rowid IN (" + rows + ")";
    // The snippet call takes column 1, the body, and its char(1) and char(2) are the MatchStart
    // and MatchEnd that PageSpellingOfMatch looks for.
    const Statement page = Prepare(Db, sql.c_str());
    sqlite3_bind_text(page.get(), 1, expression.c_str(), -1, SQLITE_STATIC);
    // The rows of this pass do not come in order of rank, so they are kept by row number and then
    // taken out in the order of ranked.
    std::map<sqlite3_int64, SearchHit> hits;
    while (sqlite3_step(page.get()) == SQLITE_ROW) {
        hits[sqlite3_column_int64(page.get(), 0)] = {
            ColumnText(page.get(), 1), ColumnText(page.get(), 2), ColumnText(page.get(), 3)};
    }
    for (std::size_t i = 0; i < shown; ++i) {
        results.Hits.push_back(std::move(hits[ranked[i].Row]));
    }
    return results;
}

// Reports the page cache of this connection, where an in-memory database keeps its pages. The
// highest value is required by the call and not used.
std::int64_t SearchIndex::MemoryBytes() const {
    int current = 0;
    int highest = 0;
    sqlite3_db_status(Db, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
    return current;
}

// Decodes just the two-byte characters, which cover Latin-1 and the "œ" pair. Longer ones, and a
// character cut off by the end of the text, become 0xFFFD, which has no folding, so AppendFolded
// copies their bytes unchanged.
std::string FoldedForMatching(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view original = text.substr(i, length);
        char32_t code = lead;
        if (length == 2 && original.size() == 2) {
            code = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(original[1]) & 0x3F);
        } else if (length > 1) {
            code = 0xFFFD;
        }
        AppendFolded(out, code, original);
        i += length;
    }
    return out;
}

// For the stem "oeuvre" and the marked word "œuvres", the folded text "oeuvres" starts with the
// stem, and the cut stops after "œuvre": 7 bytes of the page's spelling for 6 folded letters. The
// first word typed that fits decides.
std::string PageSpellingOfMatch(std::string_view excerpt, const std::vector<ReaderWord>& words) {
    const std::size_t start = excerpt.find(MatchStart);
    const std::size_t end = excerpt.find(MatchEnd, start);
    if (start == std::string_view::npos || end == std::string_view::npos) {
        return words.empty() ? std::string() : words.front().Typed;
    }
    // Both marks are one byte long, so the text begins one past the start mark.
    const std::string_view marked = excerpt.substr(start + 1, end - start - 1);
    const std::string folded = FoldedForMatching(marked);
    for (const ReaderWord& word : words) {
        const std::string stem = FoldedForMatching(word.Stem);
        if (!word.Prefix || !folded.starts_with(stem)) {
            continue;
        }
        // The shortest start of the page's word whose folded form covers the stem.
        std::size_t cut = 0;
        while (cut < marked.size() &&
               FoldedForMatching(marked.substr(0, cut)).size() < stem.size()) {
            // Steps over one whole character, its continuation bytes included, so the cut never
            // falls inside a UTF-8 sequence.
            ++cut;
            while (cut < marked.size() &&
                   (static_cast<unsigned char>(marked[cut]) & 0xC0) == 0x80) {
                ++cut;
            }
        }
        return std::string(marked.substr(0, cut));
    }
    // No prefix word fits, as when a short word matched whole, so the marked text is used uncut.
    return std::string(marked);
}
