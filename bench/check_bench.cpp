// The manual check's own figures: on the sample manual, and on a generated manual of 2,000 pages
// in each language (about 36 KB a page, as the search's benchmark makes them), each with a
// navigation bar, anchors, links to other pages and their anchors, an image and a stylesheet.
// Not a test: the figures depend on the machine and its load.
#include "checker/manual_check.h"
#include "display/page_address.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Page 0 stands for the glossary; any other number becomes prefix, padded number and extension, so
// page 7 ends in "007.htm". Files and links both take their names from here, which keeps the
// generated links pointing at files that were written.
std::string Name(const LanguageProfile& profile, int page) {
    return page == 0 ? std::string(profile.GlossaryFile)
                     : std::string(profile.PageFilePrefix) + ZeroPadded3(page) + ".htm";
}

// Builds one folder per language profile under program, each with the shared stylesheet and image,
// then writes each page as a single string. Every page carries the same navigation bar, whose
// targets 1 to 4 exist only when pages is at least 4.
void Generate(const std::filesystem::path& program, int pages, std::size_t pageBytes) {
    static const char* const words[] = {"mesure", "note",  "partition", "clef",   "silence",
                                        "tempo",  "voix",  "portée",    "armure", "accord",
                                        "barre",  "temps", "reprise",   "nuance", "liaison"};
    for (const LanguageProfile* profile : {&FrenchProfile, &EnglishProfile}) {
        const std::filesystem::path folder = program / profile->InstalledFolder;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "style.css") << "body { margin: 1em; }\n";
        std::ofstream(folder / "figure.png") << "png";
        // Seeded afresh for each language, so both start from the same random sequence and
        // repeated runs generate the same manual.
        std::mt19937 random(42);
        std::uniform_int_distribution<int> pickWord(0, std::size(words) - 1);
        // Both bounds are inclusive, so pages must be at least 1, and a random link can reach any
        // numbered page up to the last.
        std::uniform_int_distribution<int> pickPage(1, pages);
        // The glossary and page 500 are present however few pages are asked for. From 500 pages
        // up, 500 is listed twice: its file is written again over the first, and page 3 links to
        // it twice.
        std::vector<int> numbers = {0, 500};
        for (int page = 1; page <= pages; ++page) {
            numbers.push_back(page);
        }
        for (const int page : numbers) {
            const std::string title = page == 0 ? "Glossary" : std::to_string(page) + " - Page";
            std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                               title +
                               "</title><link rel=\"stylesheet\" href=\"style.css\"></head>\n"
                               "<body>\n<p class=\"nav\" data-search=\"skip\">";
            for (const int target : {1, 2, 3, 4, 0}) {
                html += "<a href=\"" + Name(*profile, target) + "\">" + std::to_string(target) +
                        "</a> ";
            }
            html += "</p>\n<h1>" + title + "</h1>\n";
            if (page == 3) {
                // The full contents: every page.
                for (const int target : numbers) {
                    html += "<a href=\"" + Name(*profile, target) + "\">" + std::to_string(target) +
                            "</a>\n";
                }
            }
            // The same sections in both languages, whatever the length of the names.
            const std::size_t start = html.size();
            // Only text after start counts, so the long contents list on page 3 does not use up
            // its sections. The size is tested before each section, so a page overshoots pageBytes
            // by less than one section, and any non-zero size gives at least the L001 anchor that
            // the random links target.
            for (int anchor = 1; html.size() - start < pageBytes; ++anchor) {
                html += "<h2 id=\"L" + ZeroPadded3(anchor) + "\">Part " + std::to_string(anchor) +
                        " of " + std::to_string(page) + "</h2>\n<p>";
                for (int word = 0; word < 60; ++word) {
                    html += std::string(words[pickWord(random)]) + ' ';
                }
                html += "<a href=\"" + Name(*profile, pickPage(random)) +
                        "#L001\">see</a> <img src=\"figure.png\" alt=\"A figure\"></p>\n";
            }
            html += "<p class=\"footer\" data-search=\"skip\">Footer</p>\n</body></html>\n";
            std::ofstream(folder / Name(*profile, page), std::ios::binary) << html;
        }
    }
}

// Times only the check itself; the summary is made afterwards from the last round's result. rounds
// must be at least 1, since the figures read the first and last elements.
void Measure(const char* label, const std::string& folder, int rounds) {
    std::vector<double> times;
    ManualCheck check;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        check = CheckManual(folder);
        times.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: %s\n", label, SummaryLine(check).c_str());
    // After sorting, 5 rounds give the exact middle, index 2; 20 rounds give index 10, the upper
    // of the two middle values.
    std::printf("  check, %d runs   min / median / max %8.1f %8.1f %8.1f ms\n", rounds,
                times.front(), times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MANUAL_DIR [PAGES]\n", argv[0]);
        return 2;
    }
    const int pages = argc > 2 ? std::atoi(argv[2]) : 2000;
    Measure("sample manual (both languages)", argv[1], 20);
    // The process id keeps benchmarks running at the same time out of each other's folders.
    const std::filesystem::path generated = std::filesystem::temp_directory_path() /
                                            ("sorvhelp-check-bench-" + std::to_string(getpid()));
    Generate(generated, pages, 36 * 1024);
    Measure("generated manual (both languages)", generated.string(), 5);
    // Setting the variable to any value, even an empty one, keeps the generated manual for
    // inspection.
    if (std::getenv("SORVHELP_BENCH_KEEP") == nullptr) {
        std::filesystem::remove_all(generated);
    } else {
        std::printf("kept %s\n", generated.c_str());
    }
    return 0;
}
