// The search's own figures, without a display: on the sample manual and on a generated manual of
// 2,000 pages (about 72 MB), the index's build time, ranking, results pages with excerpts, and
// the index's memory. Not a test: the figures depend on the machine and its load.
#include "common/file_names.h"
#include "display/language_profiles.h"
#include "search/manual_search.h"
#include "search/page_text.h"
#include "search/results_page.h"
#include "search/search_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The floating-point duration keeps fractions of a millisecond, so a call of 250 microseconds
// counts as 0.25 and not 0.
double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes the value at index fraction * (n - 1), rounded down, with no interpolation: of 200 values,
// 0.5 gives 99.5 and so index 99, 0.9 gives index 179 and 1.0 the maximum. The copy leaves the
// caller's order alone. The list must not be empty, since size() - 1 is unsigned and would wrap.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The words of the sample's French pages, the vocabulary of the generated manual.
std::vector<std::string> Vocabulary(const std::filesystem::path& folder) {
    // Repeats are kept, so a uniform pick from this list draws each word about as often as the
    // sample uses it. The order follows the directory listing, which the standard leaves
    // unspecified.
    std::vector<std::string> words;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".htm") {
            continue;
        }
        std::istringstream text(ExtractPageText(ReadWhole(entry.path())).Body);
        for (std::string word; text >> word;) {
            // The size is in bytes: "a" is dropped, while a single letter that takes two bytes in
            // UTF-8 is kept.
            if (word.size() > 1) {
                words.push_back(word);
            }
        }
    }
    return words;
}

// 2,000 pages of about 36 KB: a marked navigation bar and footer, a heading, paragraphs.
void Generate(const std::filesystem::path& program, const std::vector<std::string>& words,
              int pages, std::size_t pageBytes) {
    const std::filesystem::path folder = program / "DataFR/Aide";
    std::filesystem::create_directories(folder);
    // The fixed seed repeats the same draws on each run, so with the same word list in the same
    // order and the same standard library the text is the same too.
    std::mt19937 random(42);
    // Needs at least one word: with none, size() - 1 wraps and the picks would index past the
    // list.
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    for (int page = 1; page <= pages; ++page) {
        // The literal is split after \xA9 because a hex escape takes every hex digit that follows,
        // and the "b" of "butants" is one.
        std::string html = "<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>"
                           "Page</title></head><body><p class=\"nav\" data-search=\"skip\">"
                           "<a href=\"FR001.htm\">D\xC3\xA9"
                           "butants</a> \xC2\xB7 Index</p><h1>";
        html += std::to_string(page) + " \xE2\x80\x93 " + words[pick(random)] + " " +
                words[pick(random)] + "</h1>\n";
        // The size is checked before each paragraph, so a page ends up past pageBytes by at most
        // one paragraph, plus the footer.
        while (html.size() < pageBytes) {
            html += "<p>";
            for (int word = 0; word < 60; ++word) {
                html += words[pick(random)] + ' ';
            }
            html += "</p>\n";
        }
        html += "<p class=\"footer\" data-search=\"skip\">Sorvanta 3.4 \xE2\x80\x93 \xC2\xA9 "
                "MORVELA.</p></body></html>\n";
        char name[32];
        // Four digits keep page 500, FR0500.htm, apart from the FR500.htm written after the loop.
        std::snprintf(name, sizeof name, "FR%04d.htm", page);
        std::ofstream(folder / name, std::ios::binary) << html;
    }
    std::ofstream(folder / "FR500.htm", std::ios::binary) << "<h1>500</h1>";
}

void Measure(const char* label, const std::string& program, const std::vector<std::string>& queries,
             int rounds) {
    // SQLite's count covers the whole process, so only the difference from this point belongs to
    // this manual. The index has to stay alive until the last line is printed.
    const std::int64_t heapBefore = sqlite3_memory_used();
    // The clock starts before the folder is listed, so the build time includes collecting the
    // stamps.
    const Clock::time_point start = Clock::now();
    // As the viewer builds it: the pages the view may show, repeated blocks left out, stemmed.
    const std::string folder = JoinPath(program, FrenchProfile.InstalledFolder);
    const std::vector<ManualSearch::PageStamp> stamps = ManualSearch::PageStamps(folder);
    const std::unique_ptr<SearchIndex> builtIndex =
        ManualSearch::IndexOf(FrenchProfile, folder, stamps, {{folder}, program});
    const SearchIndex& index = *builtIndex;
    const double built = Milliseconds(Clock::now() - start);
    std::uint64_t bytes = 0;
    std::vector<std::string> names;
    for (const ManualSearch::PageStamp& stamp : stamps) {
        bytes += stamp.Size;
        names.push_back(stamp.Name);
    }

    std::vector<double> ranking;
    std::vector<double> pages;
    // Takes in a result of each timed search, page and listing, and is printed at the end, so none
    // of that work goes unused. Empty pages and changed page counts add 1 each.
    int hits = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& query : queries) {
            Clock::time_point at = Clock::now();
            hits += index.Find(query, 50, false).Count;
            ranking.push_back(Milliseconds(Clock::now() - at));
            at = Clock::now();
            // Searches again, this time with excerpts, so the page figure already contains a
            // search and must not be added to the ranking figure.
            const std::string html =
                ResultsPageHtml(FrenchProfile, query, index.Find(query, 50, true));
            pages.push_back(Milliseconds(Clock::now() - at));
            hits += html.empty();
        }
    }
    // What every search asks first: whether any page was added, removed or edited since the
    // index was built.
    std::vector<double> stamping;
    // One sample a round, not one a query: with 3 rounds the median is index 1, the middle value.
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point at = Clock::now();
        hits += static_cast<int>(ManualSearch::PageStamps(folder).size() != names.size());
        stamping.push_back(Milliseconds(Clock::now() - at));
    }
    std::printf("%s: %zu pages, %.1f MB\n", label, names.size(), static_cast<double>(bytes) / 1e6);
    std::printf("  index built (read, parse, index)      %8.1f ms\n", built);
    std::printf("  pages' sizes and times    p50 / max   %6.2f %6.2f ms\n",
                Percentile(stamping, 0.5), Percentile(stamping, 1.0));
    std::printf("  ranking, top 50          p50 / p90 / max %6.2f %6.2f %6.2f ms\n",
                Percentile(ranking, 0.5), Percentile(ranking, 0.9), Percentile(ranking, 1.0));
    std::printf("  results page, excerpts   p50 / p90 / max %6.2f %6.2f %6.2f ms\n",
                Percentile(pages, 0.5), Percentile(pages, 0.9), Percentile(pages, 1.0));
    std::printf("  index memory: pages %.1f MB, SQLite's heap %.1f MB (%zu queries, %d hits)\n",
                static_cast<double>(index.MemoryBytes()) / 1e6,
                static_cast<double>(sqlite3_memory_used() - heapBefore) / 1e6, ranking.size(),
                hits);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MANUAL_DIR [PAGES]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path sample = argv[1];
    // Text that is not a number becomes 0, which leaves FR500.htm as the generated manual's only
    // page.
    const int pages = argc > 2 ? std::atoi(argv[2]) : 2000;
    const std::vector<std::string> queries = {
        "mesure",          "barres mesure", "choeur", "metronome", "note",
        "armure tonalite", "zzzz",          "de",     "partition", "saisir notes clavier"};
    Measure("sample manual (French)", sample.string(), queries, 20);

    // The process id keeps the folders of simultaneous runs apart.
    const std::filesystem::path generated =
        std::filesystem::temp_directory_path() / ("sorvhelp-bench-" + std::to_string(getpid()));
    Generate(generated, Vocabulary(sample / "DataFR/Aide"), pages, 36 * 1024);
    Measure("generated manual", generated.string(), queries, 3);
    // Only the variable's presence counts: even an empty value keeps the folder.
    if (std::getenv("SORVHELP_BENCH_KEEP") == nullptr) {
        std::filesystem::remove_all(generated);
    } else {
        std::printf("kept %s\n", generated.c_str());
    }
    return 0;
}
