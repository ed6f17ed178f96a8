/*
 * Keeps the manual's pages in an in-memory SQLite FTS5 table and answers searches over it. The
 * constructor registers the tokenizer and the ranking function, creates the tables and opens a
 * transaction; Add fills it, and Complete commits and prepares the vocabulary and the sorted
 * listings that searches read, so it has to run between the last Add and the first Find. Find
 * splits the typed words, lets Rank match and order the pages, and when few are found tries
 * neighbouring words from the vocabulary and ranks again. Page text and queries go through the
 * same tokenizer, which makes their terms comparable.
 */
#include "search/search_index.h"

#include <libstemmer.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace {

// The columns of the index, and their weights in bm25: the title and the headings above the text.
constexpr int TitleColumn = 0;
// The column numbers follow the order of the columns in CREATE VIRTUAL TABLE in the constructor,
// as do the weights below; the fourth column, file, is not indexed.
constexpr int BodyColumn = 2;
constexpr const char* Bm25Weights = "10.0, 4.0, 1.0";
// How much closer words lift a page: a phrase doubles its score, a word between makes it x1.5;
// and a title that holds every word doubles it again, as that page is about them.
constexpr double CloseBonus = 1.0;
constexpr double TitleBonus = 1.0;
// The upper bound of the gap too: Closeness starts from it and takes the minimum. In Rank it
// leaves a bonus of 1 / 1001, close to nothing.
constexpr int FarApart = 1000;

// Bytes from 0x80 up count as part of a word, so the bytes of an accented UTF-8 letter stay
// together.
bool WordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx and are not counted: "été" has five bytes and
        // gives 3.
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

// French elision: an article or pronoun cut before a vowel, with its apostrophe.
bool Elided(std::string_view token) {
    // The list is lowercase and without accents, so callers pass a folded token.
    static constexpr std::string_view Words[] = {"l", "d", "j",  "m",     "n",      "s",
                                                 "t", "c", "qu", "jusqu", "lorsqu", "puisqu"};
    return std::find(std::begin(Words), std::end(Words), token) != std::end(Words);
}

// The length of the apostrophe (' or U+2019) at text, 0 when there is none.
std::size_t ApostropheAt(std::string_view text) {
    if (text.starts_with('\'')) {
        return 1;
    }
    // The result is in bytes: U+2019 takes three in UTF-8.
    return text.starts_with("\xE2\x80\x99") ? 3 : 0;
}

// A tokenizer over unicode61 (remove_diacritics 2) that folds the two ligatures, which unicode61
// keeps as letters of their own, and French elision: "d’orgue" gives "orgue", and in pages also
// "dorgue" at the same place, so that the word typed without its apostrophe finds it. With a
// language, each token is then stemmed. Offsets stay those of the original text, so excerpts
// show the page's own spelling.
struct FoldedTokenizer {
    // The instance owns InnerInstance and Stemmer, and DeleteTokenizer releases both. Stemmer is
    // null when the table names no language; tokens then pass unstemmed.
    fts5_tokenizer Inner;
    Fts5Tokenizer* InnerInstance;
    sb_stemmer* Stemmer;
    // The stems of the words met, as a manual repeats its words: a lookup costs a fraction of a
    // stemming, which excerpts make again for every page shown. Cleared when it grows past
    // StemsKept words.
    std::unordered_map<std::string, std::string> Stems;
};
constexpr std::size_t StemsKept = 200'000;

// The state of one Tokenize call, handed to PassToken as the inner tokenizer's context. Context
// and Token are the caller's own, to which the finished tokens go. Text is a view of the caller's
// text and lives as long as the call.
struct TokenPass {
    void* Context = nullptr;
    int (*Token)(void*, int, const char*, int, int, int) = nullptr;
    std::string_view Text;
    FoldedTokenizer* Own = nullptr;
    bool Document = false;
    // The elided word just dropped, and where it started; empty when the last token was not one.
    std::string Elision;
    int ElisionStart = 0;
    // Just past the apostrophe, so when it equals the start of the next token nothing lies between
    // the two.
    int ElisionEnd = 0;
};

std::string Stemmed(sb_stemmer* stemmer, std::string token) {
    if (stemmer == nullptr) {
        return token;
    }
    // The stemmer returns its own buffer, which its next call overwrites, so the stem is copied
    // out. Null means it ran out of memory, and the word is then kept unstemmed.
    const sb_symbol* stem = sb_stemmer_stem(
        stemmer, reinterpret_cast<const sb_symbol*>(token.data()), static_cast<int>(token.size()));
    return stem != nullptr ? std::string(reinterpret_cast<const char*>(stem),
                                         static_cast<std::size_t>(sb_stemmer_length(stemmer)))
                           : token;
}

// The result refers either to word itself or to an entry of Stems. It must be used before word
// ends and before the next call, which may clear the cache.
const std::string& StemOf(FoldedTokenizer& own, const std::string& word) {
    if (own.Stemmer == nullptr) {
        return word;
    }
    const auto kept = own.Stems.find(word);
    if (kept != own.Stems.end()) {
        return kept->second;
    }
    if (own.Stems.size() >= StemsKept) {
        own.Stems.clear();
    }
    return own.Stems.emplace(word, Stemmed(own.Stemmer, word)).first->second;
}

// Receives the inner tokenizer's tokens one by one. For "d'orgue" in a page, "d" (0 to 1) is
// followed by an apostrophe, so it is held back with ElisionEnd 2 and nothing is passed on. Then
// "orgue" (2 to 7) is passed on, and as it starts at 2, "dorgue" follows with the offsets 0 to 7.
int PassToken(void* data, int flags, const char* token, int size, int start, int end) {
    auto* pass = static_cast<TokenPass*>(data);
    std::string text(token, static_cast<std::size_t>(size));
    // The two ligatures begin with these bytes, so a token without them skips the rebuilding.
    if (text.find('\xC5') != std::string::npos || text.find('\xC3') != std::string::npos) {
        text = FoldLigatures(text);
    }
    const auto after = static_cast<std::size_t>(end);
    // The apostrophe is looked for in the original text, as the inner tokenizer treats it as a
    // separator and does not report it. A token that ends the text has nothing after it.
    const std::size_t apostrophe =
        after < pass->Text.size() ? ApostropheAt(pass->Text.substr(after)) : 0;
    if (apostrophe > 0 && Elided(text)) {
        pass->Elision = text;
        pass->ElisionStart = start;
        pass->ElisionEnd = end + static_cast<int>(apostrophe);
        return SQLITE_OK;
    }
    const std::string& stem = StemOf(*pass->Own, text);
    int rc =
        pass->Token(pass->Context, flags, stem.data(), static_cast<int>(stem.size()), start, end);
    // The joined form goes into pages and not into queries: one side is enough for a match. The
    // offsets must touch, so in "d' orgue", with a space, nothing is joined.
    if (rc == SQLITE_OK && pass->Document && !pass->Elision.empty() && pass->ElisionEnd == start) {
        // A copy is needed here: without a stemmer StemOf returns its argument, which is a
        // temporary that ends with this statement.
        const std::string joined = StemOf(*pass->Own, pass->Elision + text);
        // The colocated flag gives the joined form the same position as the word before it, so the
        // distances that Closeness measures do not change.
        rc = pass->Token(pass->Context, FTS5_TOKEN_COLOCATED, joined.data(),
                         static_cast<int>(joined.size()), pass->ElisionStart, end);
    }
    // Cleared after any token passed on, so an elision can join only the token right after it.
    pass->Elision.clear();
    return rc;
}

int CreateTokenizer(void* api, const char** arguments, int count, Fts5Tokenizer** out) {
    // The constructor registers the fts5_api pointer itself as the tokenizer's user data, which
    // arrives here as api.
    auto* fts = static_cast<fts5_api*>(api);
    void* innerData = nullptr;
    fts5_tokenizer inner{};
    int rc = fts->xFindTokenizer(fts, "unicode61", &innerData, &inner);
    if (rc != SQLITE_OK) {
        return rc;
    }
    sb_stemmer* stemmer = nullptr;
    // The argument is the word after "folded" in the table's tokenize option, the name of a
    // stemming language.
    if (count > 0) {
        stemmer = sb_stemmer_new(arguments[0], "UTF_8");
        if (stemmer == nullptr) {
            return SQLITE_ERROR;
        }
    }
    const char* options[] = {"remove_diacritics", "2"};
    Fts5Tokenizer* instance = nullptr;
    rc = inner.xCreate(innerData, options, 2, &instance);
    if (rc != SQLITE_OK) {
        // The caller gets no instance on failure, so DeleteTokenizer will not run and the stemmer
        // has to be released here. It may be null, which sb_stemmer_delete accepts.
        sb_stemmer_delete(stemmer);
        return rc;
    }
    *out = reinterpret_cast<Fts5Tokenizer*>(new FoldedTokenizer{inner, instance, stemmer, {}});
    return SQLITE_OK;
}

void DeleteTokenizer(Fts5Tokenizer* tokenizer) {
    auto* own = reinterpret_cast<FoldedTokenizer*>(tokenizer);
    own->Inner.xDelete(own->InnerInstance);
    sb_stemmer_delete(own->Stemmer);
    delete own;
}

int Tokenize(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int size,
             int (*token)(void*, int, const char*, int, int, int)) {
    auto* own = reinterpret_cast<FoldedTokenizer*>(tokenizer);
    TokenPass pass;
    pass.Context = context;
    pass.Token = token;
    pass.Text = std::string_view(text, static_cast<std::size_t>(size));
    pass.Own = own;
    pass.Document = (flags & FTS5_TOKENIZE_DOCUMENT) != 0;
    // The inner tokenizer gets PassToken and pass in place of the caller's callback and context.
    // It is done with them when it returns, so pass can live on the stack.
    return own->Inner.xTokenize(own->InnerInstance, &pass, flags, text, size, PassToken);
}

// The closeness of a match, for the ranking: 1 when every word of the query is in the title,
// plus twice the number of other words between the nearest occurrence of all of them in one
// column (0 for a phrase; a large number when no column holds them all).
void Closeness(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int,
               sqlite3_value**) {
    const int phrases = api->xPhraseCount(fts);
    int count = 0;
    if (api->xInstCount(fts, &count) != SQLITE_OK) {
        // An even number with the largest gap: no title bonus and almost no bonus for closeness.
        sqlite3_result_int(result, 2 * FarApart);
        return;
    }
    struct Instance {
        int Column, Offset, Phrase;
    };
    std::vector<Instance> instances;
    instances.reserve(static_cast<std::size_t>(count));
    std::uint64_t inTitle = 0;
    for (int i = 0; i < count; ++i) {
        Instance instance{};
        if (api->xInst(fts, i, &instance.Phrase, &instance.Column, &instance.Offset) == SQLITE_OK) {
            instances.push_back(instance);
            // The mask has one bit for each phrase, so phrases from the 65th on cannot be
            // recorded, and titleHoldsAll is false for such a query.
            if (instance.Column == TitleColumn && instance.Phrase < 64) {
                inTitle |= std::uint64_t{1} << instance.Phrase;
            }
        }
    }
    // With three phrases the full mask is (1 << 3) - 1 = 7. Shifting a 64-bit value by 64 is
    // undefined, so 64 phrases get the mask of all ones directly.
    const bool titleHoldsAll =
        phrases > 0 && phrases <= 64 &&
        inTitle == (phrases == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << phrases) - 1);
    int gap = phrases <= 1 ? 0 : FarApart;
    if (phrases > 1) {
        // The window below needs the instances of a column side by side and in the order of the
        // text.
        std::sort(instances.begin(), instances.end(), [](const Instance& a, const Instance& b) {
            return a.Column != b.Column ? a.Column < b.Column : a.Offset < b.Offset;
        });
        // The narrowest window of one column that holds every phrase.
        std::vector<int> held(static_cast<std::size_t>(phrases), 0);
        int covered = 0;
        std::size_t first = 0;
        for (std::size_t last = 0; last < instances.size(); ++last) {
            // Offsets of different columns cannot be compared, so a new column starts an empty
            // window.
            if (last > 0 && instances[last].Column != instances[last - 1].Column) {
                std::fill(held.begin(), held.end(), 0);
                covered = 0;
                first = last;
            }
            covered += held[static_cast<std::size_t>(instances[last].Phrase)]++ == 0;
            // While the window holds every phrase it is measured, then shortened from the left, so
            // the narrowest window ending at this instance is among those measured. Two words at
            // offsets 4 and 6 give 6 - 4 - 1 = 1 word between them.
            while (covered == phrases) {
                gap =
                    std::min(gap, instances[last].Offset - instances[first].Offset - (phrases - 1));
                covered -= --held[static_cast<std::size_t>(instances[first].Phrase)] == 0;
                ++first;
            }
        }
        // Two phrases can match the same token, as "org" and "orgue" both do at "orgue"; the
        // subtraction then gives -1.
        gap = std::max(gap, 0);
    }
    // Two facts in one number: the lowest bit is the title, the rest the gap. All words in the
    // title and one word between them give 1 + 2 = 3, which Rank takes apart again.
    sqlite3_result_int(result, (titleHoldsAll ? 1 : 0) + 2 * gap);
}

fts5_api* Fts5Of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        // FTS5 hands out its interface by writing it through this bound pointer, and the type
        // string has to be exactly "fts5_api_ptr". When SQLite lacks FTS5 the statement does not
        // compile and api stays null.
        sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

void Execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before SQLite's own string is freed, as the exception needs it
        // afterwards.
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
        // SQLite leaves the statement null when it cannot compile it, so there is nothing to
        // release before the throw.
        throw std::runtime_error(std::string("search index: ") + sqlite3_errmsg(db));
    }
    return Statement(statement);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // A NULL column gives an empty string, since std::string cannot be built from a null pointer.
    return text != nullptr ? std::string(text) : std::string();
}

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
        // The ligatures come before the table, which has room for just one letter per code.
        out += "ae";
    } else if (code == 0x152 || code == 0x153) {
        out += "oe";
    } else if (code == 0x178) {
        out += 'y';
    } else if (code >= 0xC0 && code <= 0xFF && Latin1[code - 0xC0] != '?' && code != 0xDE &&
               code != 0xFE) {
        // "é" is U+00E9, so its index is 0x29 = 41, where the table has "e". U+00DE and U+00FE
        // have a "t" in the table but are excluded by the condition and kept as they are.
        out += Latin1[code - 0xC0];
    } else {
        out += original;
    }
}

} // namespace

std::vector<ReaderWord> ReaderWords(std::string_view typed) {
    std::vector<ReaderWord> words;
    const auto wordAt = [&](std::size_t at) {
        // The bytes of U+2019 are above 0x80 and would pass as part of a word, so the apostrophe
        // is tested as well.
        return WordByte(static_cast<unsigned char>(typed[at])) &&
               ApostropheAt(typed.substr(at)) == 0;
    };
    std::size_t i = 0;
    while (i < typed.size()) {
        while (i < typed.size() && !wordAt(i)) {
            // U+2019 is stepped over whole; from its second byte on, the rest would look like the
            // start of a word.
            i += std::max<std::size_t>(1, ApostropheAt(typed.substr(i)));
        }
        const std::size_t start = i;
        while (i < typed.size() && wordAt(i)) {
            ++i;
        }
        // Only separators were left, so there is no word to add and back() below would have
        // nothing to read.
        if (i == start) {
            break;
        }
        ReaderWord word;
        word.Typed = std::string(typed.substr(start, i - start));
        // The word is folded first, so "L'" counts as well as "l'". Typing "l'orgues" therefore
        // gives the single word "orgues"; a "d" with no apostrophe after it stays a word.
        if (ApostropheAt(typed.substr(i)) > 0 && Elided(FoldedForMatching(word.Typed))) {
            continue;
        }
        word.Stem = word.Typed;
        // A plural "s" is dropped so that the prefix finds both forms: "orgues" becomes "orgue".
        // Words of three letters or fewer, such as "bas", keep theirs.
        if ((word.Stem.back() == 's' || word.Stem.back() == 'S') && CodePoints(word.Stem) > 3) {
            word.Stem.pop_back();
        }
        // Shorter stems have to match a whole term, as one or two letters would begin a great
        // many.
        word.Prefix = CodePoints(word.Stem) >= 3;
        words.push_back(std::move(word));
    }
    return words;
}

std::string MatchExpression(const std::vector<ReaderWord>& words) {
    std::string expression;
    for (const ReaderWord& word : words) {
        if (!expression.empty()) {
            expression += ' ';
        }
        // "orgues de" becomes "orgue"* "de", and the space between phrases means AND in FTS5. The
        // quotes keep a typed OR or NOT a plain word, and WordByte lets no quote into a word, so
        // none has to be doubled.
        expression += '"' + word.Stem + '"';
        if (word.Prefix) {
            expression += '*';
        }
    }
    return expression;
}

SearchIndex::SearchIndex(std::string_view stemming) {
    if (sqlite3_open_v2(":memory:", &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. It holds the message and still
        // has to be closed, in this order.
        const std::string message = Db != nullptr ? sqlite3_errmsg(Db) : "out of memory";
        sqlite3_close(Db);
        throw std::runtime_error("search index: " + message);
    }
    try {
        Execute(Db, "PRAGMA temp_store=MEMORY");
        fts5_api* fts = Fts5Of(Db);
        if (fts == nullptr) {
            throw std::runtime_error("search index: SQLite has no FTS5");
        }
        static fts5_tokenizer tokenizer = {CreateTokenizer, DeleteTokenizer, Tokenize};
        // Both names must be registered before the table is created, since the tokenize option
        // refers to "folded".
        if (fts->xCreateTokenizer(fts, "folded", fts, &tokenizer, nullptr) != SQLITE_OK ||
            fts->xCreateFunction(fts, "closeness", nullptr, Closeness, nullptr) != SQLITE_OK) {
            throw std::runtime_error("search index: the tokenizer cannot be made");
        }
        if (!stemming.empty()) {
            // This stemmer serves Term. The tokenizer makes another one from the same name in the
            // table definition, so looked-up words and indexed terms are stemmed alike.
            Stemmer = sb_stemmer_new(std::string(stemming).c_str(), "UTF_8");
            if (Stemmer == nullptr) {
                throw std::runtime_error("search index: no stemmer for " + std::string(stemming));
            }
        }
        const std::string table = "CREATE VIRTUAL TABLE pages USING fts5(title, headings, body, "
                                  "file UNINDEXED, tokenize = 'folded" +
                                  (stemming.empty() ? "" : " " + std::string(stemming)) + "')";
        Execute(Db, table.c_str());
        // With 'row' this table has one line for each term, with the number of pages that hold it;
        // Complete reads it.
        Execute(Db, "CREATE VIRTUAL TABLE terms USING fts5vocab(pages, 'row')");
        // Left open for the calls to Add, so that the inserts share one transaction; Complete
        // commits it.
        Execute(Db, "BEGIN");
    } catch (...) {
        // The destructor does not run when the constructor throws, so what was made so far is
        // released here.
        sb_stemmer_delete(Stemmer);
        sqlite3_close(Db);
        throw;
    }
}

SearchIndex::~SearchIndex() {
    sb_stemmer_delete(Stemmer);
    sqlite3_close(Db);
}

void SearchIndex::Add(std::string_view file, const PageText& page, bool listing) {
    const Statement insert =
        Prepare(Db, "INSERT INTO pages(title, headings, body, file) VALUES (?, ?, ?, ?)");
    // SQLITE_STATIC means SQLite does not copy the text. That holds because the row is written and
    // the statement finalized before this call returns, while the caller's strings still exist.
    sqlite3_bind_text(insert.get(), 1, page.Title.data(), static_cast<int>(page.Title.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 2, page.Headings.data(), static_cast<int>(page.Headings.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 3, page.Body.data(), static_cast<int>(page.Body.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 4, file.data(), static_cast<int>(file.size()), SQLITE_STATIC);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        throw std::runtime_error(std::string("search index: ") + sqlite3_errmsg(Db));
    }
    // The row number is kept so that Rank can put this page after the others.
    if (listing) {
        Listings.push_back(sqlite3_last_insert_rowid(Db));
    }
}

void SearchIndex::Complete() {
    Execute(Db, "COMMIT");
    // Merges the pieces of the full-text index into one, which makes the later searches cheaper.
    Execute(Db, "INSERT INTO pages(pages) VALUES('optimize')");
    const Statement terms = Prepare(Db, "SELECT term, doc FROM terms");
    while (sqlite3_step(terms.get()) == SQLITE_ROW) {
        // The rows are kept in the order they arrive, and lower_bound in PagesOf relies on that
        // order being ascending by term.
        Vocabulary.push_back({ColumnText(terms.get(), 0), sqlite3_column_int(terms.get(), 1)});
    }
    // Rank looks rows up here with binary_search, which needs them sorted.
    std::sort(Listings.begin(), Listings.end());
}

namespace {

// The edit distance of a and b (a letter inserted, removed, replaced, or two swapped), or
// limit + 1 when it is above limit.
int EditDistance(std::string_view a, std::string_view b, int limit) {
    // The distance is at least the difference in length, so such pairs are settled without the
    // table. The sizes are unsigned, hence the larger minus the smaller.
    if (static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) {
        return limit + 1;
    }
    // d[i][j] is the distance between the first i bytes of a and the first j bytes of b.
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = static_cast<int>(i);
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = static_cast<int>(j);
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int best = limit + 1;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbouring letters swapped cost 1 and not 2: "orgeu" is at distance 1 from
            // "orgue".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
            best = std::min(best, d[i][j]);
        }
        // Later rows build on this one, or for a swap add 1 to the row before, so once a whole row
        // is above limit the result will be too.
        if (best > limit) {
            return limit + 1;
        }
    }
    return std::min(d[a.size()][b.size()], limit + 1);
}

// Pages with fewer than this many matches found "very little": a word found on fewer pages is
// replaced by a neighbour of the vocabulary found on NeighbourShare times as many.
constexpr int FewPages = 3;
constexpr int NeighbourShare = 10;

} // namespace

// Folds first and stems second, the order PassToken uses, so that the result can be compared with
// the terms in Vocabulary.
std::string SearchIndex::Term(std::string_view word) const {
    std::string folded = FoldedForMatching(word);
    return Stemmer != nullptr ? Stemmed(Stemmer, std::move(folded)) : folded;
}

int SearchIndex::PagesOf(const ReaderWord& word) const {
    const std::string term = Term(word.Stem);
    int pages = 0;
    // Starting from the pair (term, 0) includes the term itself, as its page count is at least 1.
    // The terms that begin with it follow directly after.
    for (auto at = std::lower_bound(Vocabulary.begin(), Vocabulary.end(),
                                    std::pair<std::string, int>(term, 0));
         at != Vocabulary.end() && at->first.starts_with(term); ++at) {
        // Without a prefix only the exact term counts, and a longer word can be the first one
        // found here.
        if (!word.Prefix && at->first != term) {
            break;
        }
        // The largest count and not the sum, since one page can hold several of these terms and
        // would be counted more than once.
        pages = std::max(pages, at->second);
    }
    return pages;
}

std::optional<std::string> SearchIndex::Neighbour(const ReaderWord& word, int pages) const {
    const std::string term = Term(word.Stem);
    // Very short terms have too many neighbours. Terms with a character beyond ASCII are left out
    // because EditDistance compares bytes, where one such letter would count as several.
    if (CodePoints(term) < 4 || term.size() != CodePoints(term)) {
        return std::nullopt;
    }
    // A term of five letters or fewer may differ by one edit, a longer one by two.
    const int limit = term.size() <= 5 ? 1 : 2;
    const std::string* best = nullptr;
    int bestDistance = limit + 1;
    int bestPages = 0;
    for (const auto& [candidate, count] : Vocabulary) {
        // A term found on 2 pages needs a neighbour on at least 20. For a term found nowhere the
        // product is 0, and one page is enough.
        if (count < std::max(1, pages * NeighbourShare) || candidate == term) {
            continue;
        }
        // Passing the best distance so far lets EditDistance give up early on worse candidates.
        const int distance = EditDistance(term, candidate, std::min(limit, bestDistance));
        if (distance < bestDistance || (distance == bestDistance && count > bestPages)) {
            best = &candidate;
            bestDistance = distance;
            bestPages = count;
        }
    }
    // A candidate that is too far comes back as limit + 1, which equals the starting bestDistance,
    // and its page count beats 0, so best can be set to it. The second test discards it.
    if (best == nullptr || bestDistance > limit) {
        return std::nullopt;
    }
    // The term must stand for itself once the query's tokenizer has read it.
    if (Term(*best) != *best) {
        return std::nullopt;
    }
    return *best;
}

SearchResults SearchIndex::Find(std::string_view typed, std::size_t limit, bool excerpts) const {
    const std::vector<ReaderWord> words = ReaderWords(typed);
    if (words.empty()) {
        return {};
    }
    SearchResults results = Rank(words, limit, excerpts);
    if (results.Count >= FewPages) {
        return results;
    }
    std::vector<ReaderWord> corrected = words;
    bool changed = false;
    for (ReaderWord& word : corrected) {
        const int pages = PagesOf(word);
        // With no result at all, a word found on some page is kept; the replacement is for words
        // found nowhere. With one or two results, words on fewer than FewPages pages are tried as
        // well.
        if (pages > 0 && (results.Count == 0 || pages >= FewPages)) {
            continue;
        }
        if (std::optional<std::string> neighbour = Neighbour(word, pages)) {
            // Typed now differs from the reader's word, which is how the loop that builds
            // Corrected recognises a replaced one. A word that had to match whole still has to.
            word = {*neighbour, *neighbour, word.Prefix && CodePoints(*neighbour) >= 3};
            changed = true;
        }
    }
    if (!changed) {
        return results;
    }
    // Excerpts are requested even if the caller wants none, as the pages' spelling is read from
    // the first one; they are cleared again before returning.
    SearchResults better = Rank(corrected, limit, true);
    // A correction counts only when it finds more pages than the words as typed.
    if (better.Count <= results.Count) {
        return results;
    }
    // The words as the pages spell them: the first excerpt's marked words, in their order.
    std::vector<std::string> spelled;
    if (!better.Hits.empty()) {
        const std::string& excerpt = better.Hits.front().Excerpt;
        for (std::size_t at = excerpt.find(MatchStart); at != std::string::npos;
             at = excerpt.find(MatchStart, at + 1)) {
            const std::size_t end = excerpt.find(MatchEnd, at);
            spelled.push_back(FoldedForMatching(excerpt.substr(at + 1, end - at - 1)));
        }
    }
    for (std::size_t i = 0; i < corrected.size(); ++i) {
        std::string shown = corrected[i].Typed;
        if (corrected[i].Typed != words[i].Typed) {
            for (const std::string& spelling : spelled) {
                // A term of the vocabulary can be a bare stem that no page shows, so the first
                // marked word whose term begins with it is displayed instead. If none does, the
                // term itself is shown.
                if (Term(spelling).starts_with(corrected[i].Stem)) {
                    shown = spelling;
                    break;
                }
            }
        }
        better.Corrected += (i == 0 ? "" : " ") + shown;
    }
    if (!excerpts) {
        for (SearchHit& hit : better.Hits) {
            hit.Excerpt.clear();
        }
    }
    return better;
}

SearchResults SearchIndex::Rank(const std::vector<ReaderWord>& words, std::size_t limit,
                                bool excerpts) const {
    SearchResults results;
    const std::string expression = MatchExpression(words);
    // One pass over the matches gives both the count and the ranking; the columns and excerpts,
    // which cost most, are then made for the pages shown only.
    struct Ranked {
        bool After;
        double Score;
        sqlite3_int64 Row;
    };
    std::vector<Ranked> ranked;
    const std::string scoring = std::string("SELECT rowid, bm25(pages, ") + Bm25Weights +
                                "), closeness(pages) FROM pages WHERE pages MATCH ?";
    const Statement scores = Prepare(Db, scoring.c_str());
    sqlite3_bind_text(scores.get(), 1, expression.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(scores.get()) == SQLITE_ROW) {
        const sqlite3_int64 row = sqlite3_column_int64(scores.get(), 0);
        const int closeness = sqlite3_column_int(scores.get(), 2);
        double score = sqlite3_column_double(scores.get(), 1);
        if (words.size() > 1) {
            // Integer division drops the title bit. A phrase has closeness 0 and gets a factor of
            // 2; one word between gives 2 or 3, both halved to 1, and a factor of 1.5. The scores
            // of bm25 are negative for matches, so a larger factor means a better place.
            score *= 1.0 + CloseBonus / (1.0 + closeness / 2);
        }
        if ((closeness & 1) != 0) {
            score *= 1.0 + TitleBonus;
        }
        // The contents, the index and the glossary list every term: after the pages that treat
        // them, unless their title holds every word.
        const bool after =
            (closeness & 1) == 0 && std::binary_search(Listings.begin(), Listings.end(), row);
        ranked.push_back({after, score, row});
    }
    results.Count = static_cast<int>(ranked.size());
    const std::size_t shown = std::min(limit, ranked.size());
    // bm25 is lower for a better match; equal scores keep the pages' order.
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown),
                      ranked.end(), [](const Ranked& a, const Ranked& b) {
                          if (a.After != b.After) {
                              // The two differ here, so if b belongs after the others, a does not
                              // and goes first.
                              return b.After;
                          }
                          return a.Score != b.Score ? a.Score < b.Score : a.Row < b.Row;
                      });
    if (!excerpts) {
        const Statement page = Prepare(Db, "SELECT file, title FROM pages WHERE rowid = ?");
        for (std::size_t i = 0; i < shown; ++i) {
            sqlite3_bind_int64(page.get(), 1, ranked[i].Row);
            if (sqlite3_step(page.get()) == SQLITE_ROW) {
                results.Hits.push_back({ColumnText(page.get(), 0), ColumnText(page.get(), 1), {}});
            }
            // The statement is used again for the next row, and SQLite accepts a new value only
            // after a reset.
            sqlite3_reset(page.get());
        }
        return results;
    }
    // The pages shown, in one pass over the matches: "+rowid" keeps the list a filter, so the
    // index expands the words (prefixes cost most) once, and only the pages shown get an excerpt.
    std::string rows;
    for (std::size_t i = 0; i < shown; ++i) {
        rows += (i == 0 ? "" : ",") + std::to_string(ranked[i].Row);
    }
    // The bytes 1 and 2 put around matched words have to equal MatchStart and MatchEnd, which the
    // readers of excerpts look for. With no page to show, the list is empty, which SQLite allows
    // and which matches nothing.
    const std::string sql = "SELECT rowid, file, title, snippet(pages, " +
                            std::to_string(BodyColumn) +
                            ", char(1), char(2), '\xE2\x80\xA6', 16) FROM pages WHERE pages "
                            "MATCH ?1 AND +rowid IN (" +
                            rows + ")";
    const Statement page = Prepare(Db, sql.c_str());
    sqlite3_bind_text(page.get(), 1, expression.c_str(), -1, SQLITE_STATIC);
    // The rows arrive in the query's order and not by rank, so they are held by row number and
    // then taken in the order of ranked.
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

std::int64_t SearchIndex::MemoryBytes() const {
    int current = 0;
    int highest = 0;
    // This is the connection's page cache, where an in-memory database lives. Vocabulary, Listings
    // and the cached stems are not included.
    sqlite3_db_status(Db, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
    return current;
}

std::string FoldedForMatching(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length follows from the first byte. At the end of the text substr may return fewer
        // bytes, which is why the size is tested before the second one is read.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view original = text.substr(i, length);
        char32_t code = lead;
        if (length == 2 && original.size() == 2) {
            // "œ" is C5 93: (0x05 << 6) | 0x13 = 0x153, which AppendFolded turns into "oe".
            code = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(original[1]) & 0x3F);
        } else if (length > 1) {
            // Longer characters have no folded form. This code matches no case of AppendFolded, so
            // their original bytes are copied.
            code = 0xFFFD;
        }
        AppendFolded(out, code, original);
        i += length;
    }
    return out;
}

std::string PageSpellingOfMatch(std::string_view excerpt, const std::vector<ReaderWord>& words) {
    const std::size_t start = excerpt.find(MatchStart);
    const std::size_t end = excerpt.find(MatchEnd, start);
    if (start == std::string_view::npos || end == std::string_view::npos) {
        // With no marked word in the excerpt, the first word searched is used, or nothing when
        // there is none.
        return words.empty() ? std::string() : words.front().Typed;
    }
    const std::string_view marked = excerpt.substr(start + 1, end - start - 1);
    const std::string folded = FoldedForMatching(marked);
    for (const ReaderWord& word : words) {
        const std::string stem = FoldedForMatching(word.Stem);
        if (!word.Prefix || !folded.starts_with(stem)) {
            continue;
        }
        // The shortest start of the page's word whose folded form covers the stem.
        std::size_t cut = 0;
        // Folding changes lengths, so the cut is found by trying. For "Œuvres" and the stem
        // "oeuvre", the start "Œuvre" is the first whose folded form reaches six letters, and it
        // is returned.
        while (cut < marked.size() &&
               FoldedForMatching(marked.substr(0, cut)).size() < stem.size()) {
            ++cut;
            // Continuation bytes are taken along, so the cut does not fall inside a character.
            while (cut < marked.size() &&
                   (static_cast<unsigned char>(marked[cut]) & 0xC0) == 0x80) {
                ++cut;
            }
        }
        return std::string(marked.substr(0, cut));
    }
    // No prefix word begins the marked text, as when the match came through stemming, so the
    // page's whole marked text is returned.
    return std::string(marked);
}
