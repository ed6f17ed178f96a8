/*
 * Runs the check, preview and search commands: each splits its arguments into a folder and
 * options, checks the option values, turns a given folder into the platform's form and hands the
 * work to the checker, the preview or a search index. Mistakes in the options are reported before
 * the manual is read. Results go to standard output, while errors and notes go to standard error,
 * so the output can be piped. Parse, Option and Number are shared by the commands and print
 * nothing; the command that calls them words the error.
 */
#include "host/writer_commands.h"

#include "checker/manual_check.h"
#include "common/file_access.h"
#include "host/host_channel.h"
#include "host/manual_preview.h"
#include "search/manual_search.h"
#include "search/search_index.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <string>

namespace sorvhelp::host {

namespace {

constexpr int Success = 0;
constexpr int Failure = 1;
constexpr int UsageFailure = 2;

// As the tool's other usage errors: the message, then where the usage is.
int UsageError(std::string_view command, const std::string& message) {
    std::cerr << "sorvhelpctl " << command << ": " << message << "\nTry 'sorvhelpctl " << command
              << " --help'.\n";
    return UsageFailure;
}

// The arguments of a command: one folder at most, and options given as "--name VALUE",
// "--name=VALUE" or, for flags, "--name".
struct WriterArguments {
    std::optional<std::string> Folder;
    // Names keep their dashes and occur once at most; a flag is stored with an empty value.
    std::vector<std::pair<std::string, std::string>> Options;
};

// Returns the error message, or nothing when all arguments fit. "--pages 15" and "--pages=15" both
// store "--pages" with "15". On an error, parsed may already hold the arguments before the faulty
// one.
std::optional<std::string> Parse(const std::vector<std::string_view>& arguments,
                                 const std::vector<std::string_view>& valued,
                                 const std::vector<std::string_view>& flags,
                                 WriterArguments& parsed) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Only two dashes make an option, so "-x" is taken as the folder.
        if (!argument.starts_with("--")) {
            if (parsed.Folder) {
                return "unexpected argument '" + std::string(argument) + "'";
            }
            parsed.Folder = std::string(argument);
            continue;
        }
        const std::size_t equals = argument.find('=');
        // Without an equals sign, find returns npos and substr then takes the whole argument as
        // the name.
        const std::string name(argument.substr(0, equals));
        const bool takesValue =
            std::find(valued.begin(), valued.end(), std::string_view(name)) != valued.end();
        if (!takesValue &&
            std::find(flags.begin(), flags.end(), std::string_view(name)) == flags.end()) {
            return "unknown option '" + name + "'";
        }
        for (const auto& [given, value] : parsed.Options) {
            if (given == name) {
                return name + " is given twice";
            }
        }
        std::string value;
        if (equals != std::string_view::npos) {
            if (!takesValue) {
                return name + " takes no value";
            }
            // "--pages=" gives an empty value, which passes here; the command has to judge it.
            value = argument.substr(equals + 1);
        } else if (takesValue) {
            if (i + 1 == arguments.size()) {
                return name + " needs a value";
            }
            // The next argument is taken whatever it looks like, so "--page -5" works; advancing i
            // keeps it from being read again as a folder.
            value = arguments[++i];
        }
        parsed.Options.emplace_back(name, std::move(value));
    }
    return std::nullopt;
}

// The pointer leads into parsed and lasts only while parsed is unchanged. Null means the option
// was not given; for a flag, that is the only thing to test, as its value is empty.
const std::string* Option(const WriterArguments& parsed, std::string_view name) {
    for (const auto& [given, value] : parsed.Options) {
        if (given == name) {
            return &value;
        }
    }
    return nullptr;
}

// A folder given in UTF-8, as this platform's functions name it.
std::optional<std::string> LocalFolder(std::string_view command, const std::string& utf8) {
    std::string folder;
    // The reason is printed here, so callers only have to return UsageFailure.
    if (const HostResult named = FolderForViewer("FOLDER", utf8, folder); !named.Ok()) {
        std::cerr << "sorvhelpctl " << command << ": " << named.Message << "\n";
        return std::nullopt;
    }
    return folder;
}

// Accepts text only if the whole of it is a decimal number in the range, both ends included.
// from_chars skips no blanks and takes no plus sign; "12a" stops at the "a", before the end, and
// is refused, and a number too large for int comes back as an error.
std::optional<int> Number(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

} // namespace

int RunCheck(const std::vector<std::string_view>& arguments) {
    WriterArguments parsed;
    if (auto error = Parse(arguments, {"--pages"}, {"--list"}, parsed)) {
        return UsageError("check", *error);
    }
    std::vector<HostPage> hostPages;
    if (const std::string* list = Option(parsed, "--pages")) {
        const auto pages = ParseHostPages(*list);
        if (!pages) {
            return UsageError("check", "--pages: '" + *list +
                                           "' is not a list of page numbers with optional "
                                           "anchors, such as 15,16#3,77");
        }
        hostPages = *pages;
    }
    std::string folder;
    if (parsed.Folder) {
        const std::optional<std::string> local = LocalFolder("check", *parsed.Folder);
        if (!local) {
            return UsageFailure;
        }
        folder = *local;
    } else {
        // Without a folder argument, the ProgramDir from the settings is used as it stands,
        // without passing through LocalFolder.
        folder = ReadStatus().Locations.ProgramDir;
        if (folder.empty()) {
            return UsageError("check", "no FOLDER given, and the settings name no ProgramDir");
        }
    }
    std::string notAManual;
    // The list replaces the check: the command ends here, so page numbers given with --pages are
    // still validated but not used.
    if (Option(parsed, "--list") != nullptr) {
        const std::optional<std::string> table = PageTable(folder, notAManual);
        if (!table) {
            std::cerr << "sorvhelpctl check: " << notAManual << "\n";
            return Failure;
        }
        std::cout << *table;
        return Success;
    }
    const ManualCheck check = CheckManual(folder, hostPages);
    if (!check.NotAManual.empty()) {
        std::cerr << "sorvhelpctl check: " << check.NotAManual << "\n";
        return Failure;
    }
    for (const Finding& finding : check.Findings) {
        std::cout << FindingLine(finding) << "\n";
    }
    std::cout << SummaryLine(check) << "\n";
    // Only findings marked as errors make the command fail; the others are printed and leave the
    // status at 0.
    const bool errors = std::any_of(check.Findings.begin(), check.Findings.end(),
                                    [](const Finding& finding) { return finding.Error; });
    return errors ? Failure : Success;
}

int RunPreview(const std::vector<std::string_view>& arguments) {
    WriterArguments parsed;
    if (auto error = Parse(arguments, {"--page", "--lang", "--anchor"}, {}, parsed)) {
        return UsageError("preview", *error);
    }
    if (!parsed.Folder) {
        return UsageError("preview", "preview needs FOLDER");
    }
    PreviewRequest request;
    if (const std::string* page = Option(parsed, "--page")) {
        // The page stays unset when the option is missing, which keeps "no page given" apart from
        // page 0. Number's empty result for bad text lands in the same field, so it is tested at
        // once.
        request.Page = Number(*page, -32768, 32767);
        if (!request.Page) {
            return UsageError("preview",
                              "--page: '" + *page + "' is not a number from -32768 to 32767");
        }
    }
    if (const std::string* anchor = Option(parsed, "--anchor")) {
        const std::optional<int> number = Number(*anchor, 0, 32767);
        if (!number) {
            return UsageError("preview",
                              "--anchor: '" + *anchor + "' is not a number from 0 to 32767");
        }
        request.Anchor = *number;
    }
    if (const std::string* language = Option(parsed, "--lang")) {
        if (*language != "fr" && *language != "en") {
            return UsageError("preview", "--lang: '" + *language + "' is neither fr nor en");
        }
        request.French = *language == "fr";
    }
    const std::optional<std::string> folder = LocalFolder("preview", *parsed.Folder);
    if (!folder) {
        return UsageFailure;
    }
    request.Folder = *folder;
    const PreviewEnd end = Preview(request);
    if (!end.Result.Ok()) {
        std::cerr << "sorvhelpctl preview: " << end.Result.Message << "\n";
        return Failure;
    }
    // As a shell reports a command a signal ended: 130 for Ctrl+C.
    return end.Signal != 0 ? 128 + end.Signal : Success;
}

namespace {

// An excerpt on one line of the command's output: the match marks dropped, tabs and line breaks
// made blanks.
std::string OutputField(std::string_view text) {
    std::string field;
    for (char c : text) {
        if (c == MatchStart || c == MatchEnd) {
            continue;
        }
        // A tab separates the columns and a line break ends the row, so either one inside a title
        // or excerpt would break the row apart. Each character is replaced by itself: "\r\n"
        // becomes two blanks.
        field += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    return field;
}

} // namespace

int RunSearch(const std::vector<std::string_view>& arguments) {
    // The operands, FOLDER then QUERY, apart from the options and their values.
    std::vector<std::string_view> operands;
    // Parse accepts a single folder, so the two operands are taken out first and only options go
    // to it. "--limit 5 DIR word" gives the operands DIR and word, and leaves "--limit" and "5"
    // here.
    std::vector<std::string_view> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.starts_with("--")) {
            operands.push_back(argument);
            continue;
        }
        rest.push_back(argument);
        // Only the form with a separate value takes the next argument along; "--limit=5" carries
        // its own. A "--limit" at the very end goes in alone, so that Parse reports the missing
        // value.
        if ((argument == "--lang" || argument == "--limit") && i + 1 < arguments.size()) {
            rest.push_back(arguments[++i]);
        }
    }
    // The query is one argument: several words have to be quoted, or the second word ends up here
    // as a third operand.
    if (operands.size() > 2) {
        return UsageError("search", "unexpected argument '" + std::string(operands[2]) + "'");
    }
    WriterArguments parsed;
    if (auto error = Parse(rest, {"--lang", "--limit"}, {}, parsed)) {
        return UsageError("search", *error);
    }
    if (operands.size() < 2) {
        return UsageError("search", "search needs FOLDER and QUERY");
    }
    // Parse saw no operand, so the folder is filled in by hand.
    parsed.Folder = std::string(operands[0]);
    const std::string typed(operands[1]);
    // Left empty without --lang, so that PagesFolderOf settles the language; the profile below
    // follows its answer, not the option.
    std::optional<bool> french;
    if (const std::string* language = Option(parsed, "--lang")) {
        if (*language != "fr" && *language != "en") {
            return UsageError("search", "--lang: '" + *language + "' is neither fr nor en");
        }
        french = *language == "fr";
    }
    std::size_t limit = 50;
    if (const std::string* given = Option(parsed, "--limit")) {
        const std::optional<int> number = Number(*given, 1, 1000);
        if (!number) {
            return UsageError("search", "--limit: '" + *given + "' is not a number from 1 to 1000");
        }
        limit = static_cast<std::size_t>(*number);
    }
    const std::optional<std::string> local = LocalFolder("search", *parsed.Folder);
    if (!local) {
        return UsageFailure;
    }
    if (!IsFolder(*local)) {
        return UsageError("search", "'" + *parsed.Folder + "' is not a folder");
    }
    const PagesFolder pages = PagesFolderOf(*local, french);
    const LanguageProfile& profile = pages.French ? FrenchProfile : EnglishProfile;
    const ManualFolders manual{{pages.Path}, *local};
    // The index is built for this one search and dropped afterwards. No stop flag is passed, so
    // IndexOf cannot end early with null, and the result is used without a test.
    const std::unique_ptr<SearchIndex> index =
        ManualSearch::IndexOf(profile, pages.Path, ManualSearch::PageStamps(pages.Path), manual);
    const SearchResults results = index->Find(typed, limit);
    // The hits then belong to the corrected words, not to the typed ones; the note stays out of
    // the rows on standard output.
    if (!results.Corrected.empty()) {
        std::cerr << "sorvhelpctl search: nothing or little found; showing results for '"
                  << results.Corrected << "'\n";
    }
    // One row a hit, numbered from 1: number, file, title and excerpt.
    for (std::size_t i = 0; i < results.Hits.size(); ++i) {
        const SearchHit& hit = results.Hits[i];
        std::cout << i + 1 << '\t' << hit.File << '\t' << OutputField(hit.Title) << '\t'
                  << OutputField(hit.Excerpt) << '\n';
    }
    return results.Hits.empty() ? Failure : Success;
}

} // namespace sorvhelp::host
