// How well the search ranks: the queries of a table (bench/test_manual_queries.tsv) on a manual
// (bench/make_test_manual.py), each with the page a reader expects, searched as the viewer does
// and read from its results page. Prints each query's rank of its expected page, then the mean
// reciprocal rank and the count in the top 5, by language and kind, and by rule.
#include "display/language_profiles.h"
#include "search/manual_search.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fields stand in the order of the table's tab-separated columns. Expected is compared as it
// stands with the file part of a result link, so it must be spelled as the link spells it.
struct Query {
    std::string Language, Kind, Rule, Typed, Expected;
};

std::vector<Query> ReadQueries(const char* path) {
    std::vector<Query> queries;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        Query query;
        // Each read takes the text up to the next tab. A line with too few columns leaves its
        // later fields empty, as query is new for each line, and text after a fifth tab is
        // dropped.
        std::getline(fields, query.Language, '\t');
        std::getline(fields, query.Kind, '\t');
        std::getline(fields, query.Rule, '\t');
        std::getline(fields, query.Typed, '\t');
        std::getline(fields, query.Expected, '\t');
        queries.push_back(query);
    }
    return queries;
}

// The pages of a results page, in its order: the files its result links open.
std::vector<std::string> ResultFiles(const std::string& html, const std::string& language) {
    std::vector<std::string> files;
    // The language is part of the searched text, so a link to a page in another language is not
    // counted as a result.
    const std::string open = "<li><a href=\"sorvhelp-search://open/" + language + "/";
    for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        // The name ends at the query or at the closing quote of the href, so "intro.htm?q=a" gives
        // "intro.htm".
        files.push_back(html.substr(start, html.find_first_of("?\"", start) - start));
    }
    return files;
}

// Running totals of one row of the summary. A query whose page was not found has rank 0: it adds
// nothing to Reciprocal but still counts, which pulls the mean down. Ranks 1, 4 and 0 add up to
// 1.25 over 3 queries, a mean of 0.417 with 2 of 3 in the top five.
struct Figure {
    double Reciprocal = 0;
    int Count = 0;
    int TopFive = 0;
    void Add(int rank) {
        Reciprocal += rank > 0 ? 1.0 / rank : 0.0;
        ++Count;
        TopFive += rank > 0 && rank <= 5;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR QUERIES.tsv\n", argv[0]);
        return 2;
    }
    ManualSearch search(argv[1]);
    std::map<std::string, Figure> byKind;
    std::map<std::string, Figure> byRule;
    std::map<std::string, double> firstSearch;
    for (const Query& query : ReadQueries(argv[2])) {
        // Any language but "fr" is searched with the English profile.
        const LanguageProfile& profile = query.Language == "fr" ? FrenchProfile : EnglishProfile;
        const auto start = std::chrono::steady_clock::now();
        const std::string html = search.Search(profile, query.Typed).Html;
        const double took =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // An entry that exists is left alone, so only the first query of each language sets its
        // time.
        firstSearch.try_emplace(query.Language, took);
        int rank = 0;
        const std::vector<std::string> files = ResultFiles(html, query.Language);
        // Ranks count from 1 and the first match ends the loop; rank stays 0 when the page is not
        // among the results.
        for (std::size_t i = 0; i < files.size() && rank == 0; ++i) {
            rank = files[i] == query.Expected ? static_cast<int>(i) + 1 : 0;
        }
        std::printf("%s %-7s %-8s %-26s %-10s rank %s  first %s\n", query.Language.c_str(),
                    query.Kind.c_str(), query.Rule.c_str(), query.Typed.c_str(),
                    query.Expected.c_str(), rank > 0 ? std::to_string(rank).c_str() : "-",
                    files.empty() ? "-" : files.front().c_str());
        byKind[query.Language + " " + query.Kind].Add(rank);
        // The language is left out of this key, so both languages add to one row; the kind keeps
        // equal rule names of different kinds apart.
        byRule[query.Kind + " " + query.Rule].Add(rank);
    }
    std::printf("\n%-22s %6s %8s\n", "", "MRR", "top 5");
    for (const auto& [name, figure] : byKind) {
        // Count is at least 1 here, since an entry comes into being only together with its first
        // Add.
        std::printf("%-22s %6.3f %4d/%d\n", name.c_str(), figure.Reciprocal / figure.Count,
                    figure.TopFive, figure.Count);
    }
    std::printf("by rule (both languages)\n");
    for (const auto& [name, figure] : byRule) {
        std::printf("%-22s %6.3f %4d/%d\n", name.c_str(), figure.Reciprocal / figure.Count,
                    figure.TopFive, figure.Count);
    }
    for (const auto& [language, took] : firstSearch) {
        std::printf("first search in %s (builds the index): %.1f ms\n", language.c_str(), took);
    }
    return 0;
}
