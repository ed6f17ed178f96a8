/*
 * Checks a folder of help pages in one or both languages and yields findings with file, line and
 * column, or a table of its pages. MakeChecker decides from the folder's layout which languages
 * are there; Read lists the pages and parses them on several threads; CheckAll or PageTable then
 * works on the result in one thread. Addresses found in pages go through Resolve, which works on
 * text alone, then TargetOf, which looks on disk and caches the answer. Cached targets point into
 * Languages and its Pages, so neither vector may change after Read.
 */
#include "checker/manual_check.h"

#include "browsing/address_rules.h"
#include "common/file_access.h"
#include "common/file_names.h"
#include "common/manual_files.h"
#include "common/text.h"
#include "display/page_address.h"
#include "search/page_text.h"
#include "search/repeated_blocks.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// Counted in bytes, not characters: Quoted compares it with size().
constexpr std::size_t QuotedTextLimit = 60;

// Folds ASCII letters only, so an accented letter in two cases still counts as different. The
// sizes are compared first to avoid making two lowercase copies for nothing.
bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AsciiLowered(a) == AsciiLowered(b);
}

// Trailing separators go before the join, but the last character stays, so that the root "/" does
// not turn into an empty, relative path.
std::string Joined(std::string_view folder, std::string_view name) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == PathSeparator)) {
        folder.remove_suffix(1);
    }
    return JoinPath(folder, name);
}

// Keeps empty parts: "a//b" gives "a", "", "b", and an empty path gives one empty part, not none.
// A caller that wants no parts for "" must test for it first, as Resolve does.
std::vector<std::string> Split(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The reverse of Split. No parts give "", which NamesIn takes as the root itself.
std::string Unsplit(const std::vector<std::string>& parts, std::size_t from = 0) {
    std::string path;
    for (std::size_t i = from; i < parts.size(); ++i) {
        path += (i > from ? "/" : "") + parts[i];
    }
    return path;
}

// Texts of up to 60 bytes are shown whole. A longer one is cut through Utf8Cut at 59 bytes, so
// that the cut does not leave half of a multi-byte character in the message.
std::string Quoted(std::string_view text) {
    std::string shown(text);
    if (text.size() > QuotedTextLimit) {
        // The ellipsis takes the last character's place.
        shown = std::string(text.substr(0, Utf8Cut(text, QuotedTextLimit - 1))) + "\xE2\x80\xA6";
    }
    return "`" + shown + "`";
}

// The page number a file name gives in the profile's pattern; 0 for the glossary; nothing for
// any other name. Only the exact name counts: it is the one the viewer opens.
std::optional<int> PageNumberOf(const LanguageProfile& profile, std::string_view name) {
    // The glossary has a name of its own, outside the numbered pattern, so it is tested first; 0
    // is free to stand for it because numbered pages start at 1.
    if (name == profile.GlossaryFile) {
        return 0;
    }
    if (!name.starts_with(profile.PageFilePrefix) || !name.ends_with(".htm")) {
        return std::nullopt;
    }
    const std::string_view digits =
        name.substr(profile.PageFilePrefix.size(), name.size() - profile.PageFilePrefix.size() - 4);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The digits must be exactly what ZeroPadded3 writes for the number, so "007" is page 7 while
    // "7" and "0007" name no page. This keeps the function the exact reverse of PageFileName: two
    // files of a folder cannot claim one number. The digit test also refuses a minus sign, which
    // from_chars would take.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
        digits.find_first_not_of("0123456789") != std::string_view::npos || number < 1 ||
        number > 32767 || ZeroPadded3(number) != digits) {
        return std::nullopt;
    }
    return number;
}

// A name that reads as a page of the profile's language in another case, padding or extension:
// the number it was meant to have (0 when out of range); nothing for any other name.
std::optional<int> MeantPageNumber(const LanguageProfile& profile, std::string_view name) {
    // Both sides are lowered, so the case of the prefix and of the extension no longer matters;
    // the padding stops mattering because only the value of the digits is used below.
    const std::string lower = AsciiLowered(name);
    const std::string prefix = AsciiLowered(profile.PageFilePrefix);
    std::string_view rest(lower);
    if (!rest.starts_with(prefix)) {
        return std::nullopt;
    }
    rest.remove_prefix(prefix.size());
    if (rest.ends_with(".html")) {
        rest.remove_suffix(5);
    } else if (rest.ends_with(".htm")) {
        rest.remove_suffix(4);
    } else {
        return std::nullopt;
    }
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // A number too big for an int makes from_chars fail and gives 0 as well. That differs from
    // nothing: the name still reads as a page, but callers have no right name to propose for it.
    return error == std::errc() && number >= 1 && number <= 32767 ? number : 0;
}

// Gives the one name under which a page is looked up, so every search by number
// (Language::Numbered, HostPages, BothLanguages) depends on it agreeing with PageNumberOf.
std::string PageFileName(const LanguageProfile& profile, int page) {
    return page == 0 ? std::string(profile.GlossaryFile)
                     : std::string(profile.PageFilePrefix) + ZeroPadded3(page) + ".htm";
}

// Must stay in step with HostAnchorNumber, which accepts an id only in this form: anchor 7 is
// "L007".
std::string HostAnchor(int anchor) {
    return "L" + ZeroPadded3(anchor);
}

// The anchor number of an id the viewer's anchor suffix names; 0 for any other id.
int HostAnchorNumber(std::string_view id) {
    int number = 0;
    if (id.size() < 4 || id[0] != 'L') {
        return 0;
    }
    // As with page numbers, the digits must match the padded form exactly: "L012" gives 12,
    // "L0012" gives 0. A minus sign passes from_chars but fails the test for at least 1.
    const std::string_view digits = id.substr(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return error == std::errc() && end == digits.data() + digits.size() && number >= 1 &&
                   ZeroPadded3(number) == digits
               ? number
               : 0;
}

// Any case of the extension is let in, so that FileNames can report a page such as one ending in
// ".HTM". Names that start with a dot are left out.
bool IsHtmlName(std::string_view name) {
    const std::string lower = AsciiLowered(name);
    return !lower.starts_with('.') && (lower.ends_with(".htm") || lower.ends_with(".html"));
}

// Compares addresses, not contents: the argument must be one of the two global profile objects,
// since a copy of the French one would be called English.
std::string_view LanguageName(const LanguageProfile& profile) {
    return &profile == &FrenchProfile ? "French" : "English";
}

// Page 0 is the glossary, as in PageFileName. A "%s" in the reason is replaced by the language's
// name in NeededPagesThere; only its first occurrence is.
struct NeededPage {
    int Page;
    std::string_view Why;
};

// The pages the viewer opens by itself, and why.
constexpr NeededPage NeededPages[] = {
    {500, "it is the probe: without it every %s page comes from the web site"},
    {1, "the Contents button shows it"},
    {2, "the Contents button shows it"},
    {3, "the Contents button shows it"},
    {4, "the Index button shows it"},
    {0, "the Glossary button shows it"},
};

std::string_view KindText(PageReference::Kind kind) {
    switch (kind) {
    case PageReference::Kind::Link:
        return "link";
    case PageReference::Kind::Image:
        return "image";
    case PageReference::Kind::Stylesheet:
        return "stylesheet";
    case PageReference::Kind::Script:
        return "script";
    case PageReference::Kind::Frame:
        return "frame";
    case PageReference::Kind::Media:
        return "media file";
    }
    return "file";
}

// Why the viewer's rule refuses the file at path, in a writer's words.
std::string RefusalOf(const std::string& path) {
    // The reason is found by elimination, so the order of the tests matters. Size and file kind
    // are ruled out first; a regular file within the limit can then only have been refused for
    // where it lies, which for a name listed in the manual's folder means a link leading
    // elsewhere. A name that resolves to nothing is a broken link.
    const std::optional<ResolvedFile> file = ResolveFile(path);
    const std::string rule = "the viewer opens only regular files of at most 32 MB inside the "
                             "manual's language folders, or linked from there to a file of the "
                             "program folder";
    if (file && file->Kind == FileKind::Regular && file->Size > ManualFileLimit) {
        return "the page is larger than 32 MB: " + rule;
    }
    if (file && file->Kind != FileKind::Regular) {
        return "the page is not a regular file: " + rule;
    }
    if (file) {
        return "the page is a link to " + file->Path + ", outside the manual: " + rule;
    }
    return "the page is a link to a file that does not exist: " + rule;
}

// Commas go in from the right, so the positions still to be used are not shifted: "1234567"
// becomes "1234,567" at 7, then "1,234,567" at 4, and the loop stops at 1.
std::string Thousands(std::size_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

std::string PlaceText(SourcePlace place) {
    return "line " + std::to_string(place.Line) + ", column " + std::to_string(place.Column);
}

// A problem of a page's markup in a writer's words: what is wrong, then what to do.
std::string ProblemText(const MarkupProblem& problem) {
    const std::string tag = "`<" + problem.Name + ">`";
    const std::string endTag = "`</" + problem.Name + ">`";
    // By holds the tag that brought the problem to light and Other its place. Either can be
    // absent, which changes the wording; the empty string after the switch is reached only by a
    // value outside the enumeration.
    switch (problem.What) {
    case MarkupProblem::Kind::LeftOpen:
        if (problem.By.empty()) {
            return tag +
                   " is never closed: the viewer carries it on to the end of the page; close "
                   "it with " +
                   endTag + " where it should end";
        }
        // An end tag in By is where the parent closed over the open element; a start tag is where
        // a new element began while this one was still open. The sentence says "at" for the first
        // and "where ... starts" for the second.
        return tag + " is still open " +
               (problem.By.starts_with("</") ? "at `" + problem.By + "`"
                                             : "where `" + problem.By + "` starts") +
               " (" + PlaceText(problem.Other) + "): close it with " + endTag +
               " before, or the viewer carries it on past there";
    case MarkupProblem::Kind::StrayEndTag:
        if (!problem.By.empty()) {
            return endTag + " closes no open element: `" + problem.By + "` (" +
                   PlaceText(problem.Other) + ") ended the " + tag +
                   " before, as it cannot hold one; remove " + endTag;
        }
        return endTag + " closes no open element: remove it, or add the start tag it closes";
    case MarkupProblem::Kind::EndTagIgnored:
        // The place is given only when the line is above 0, as a line of 0 stands for no known
        // place.
        return endTag + " comes while `" + problem.By + "`, opened inside it" +
               (problem.Other.Line > 0 ? " (" + PlaceText(problem.Other) + ")" : "") +
               ", is still open: close that one first";
    case MarkupProblem::Kind::UnknownElement:
        return tag + " is not an element of HTML: the viewer shows what it holds as plain text; "
                     "check its name";
    case MarkupProblem::Kind::UnknownEntity:
        return "`&" + problem.Name +
               ";` is not an entity of HTML: the viewer shows it as written; "
               "write the character itself, or `&amp;` for an ampersand";
    case MarkupProblem::Kind::DuplicateAttribute:
        return "the attribute `" + problem.Name +
               "` is given twice in this tag: the viewer keeps "
               "the first";
    case MarkupProblem::Kind::UnclosedComment:
        return "this comment never ends (no `-->`): the viewer shows nothing of the page after it";
    case MarkupProblem::Kind::ImageWithoutAlt:
        return "the image " + Quoted(problem.Name) +
               " has no text alternative: give it alt=\"what "
               "it shows\" for readers who cannot see it, or alt=\"\" when it only decorates";
    }
    return {};
}

// Name and Number are set while the folder is listed; Reading, Refused and AnchorNames are filled
// later by the one thread that draws this page. A refused page keeps an empty Reading, so later
// checks find no references or anchors in it.
struct PageFile {
    std::string Name;
    // The page number the name gives; 0 the glossary; nothing for any other name.
    std::optional<int> Number;
    PageReading Reading;
    // Why the viewer does not open the file; empty when it does.
    std::string Refused;
    // The same names as Reading.Anchors, kept as a set because each link with a fragment looks one
    // up. Names are compared with case.
    std::unordered_set<std::string> AnchorNames;
    // A mark of the walk from the contents, the index and the glossary.
    mutable bool Reached = false;
};

// A relative address as the view resolves it against its page.
struct Resolved {
    // Skipped is for addresses with a scheme other than "file", such as web addresses, which are
    // not checked at all. Outside is a local address the viewer will not open.
    enum class Where { Skipped, Inside, Outside } Place = Where::Skipped;
    // Under the root, with '/'; the page's own when only a fragment is named.
    std::vector<std::string> Parts;
    // The address as messages quote it: decoded and with forward slashes for a path inside the
    // manual, otherwise nearer to what the page says.
    std::string Written;
    std::string Fragment;
    // Set when the address has no path, as in "#L001". Parts is then left empty, and References
    // uses the page that holds the link.
    bool SamePage = false;
};

struct Language;

// An address of a page resolved, and looked for on disk, once for every page naming it.
struct Target {
    Resolved Address;
    // The names on disk, folder by folder; nothing when the file is missing.
    std::optional<std::vector<std::string>> OnDisk;
    // Page is set only when the target is a listed page named in its exact case. Owner is the
    // language whose folder holds the target and may be set with Page null, for an image or
    // another file that is not a page.
    const PageFile* Page = nullptr;
    const Language* Owner = nullptr;
};

struct Language {
    const LanguageProfile* Profile = nullptr;
    // The folder under the root, "DataEN/Help", or "" when the root is the language folder.
    std::string Under;
    // The folder as findings name it.
    std::string Shown;
    // Sorted by name and fixed before PageByName is filled, because that map stores indexes into
    // this vector and others keep pointers to its elements.
    std::vector<PageFile> Pages;
    std::map<std::string, std::size_t> PageByName;
    // The addresses its pages name, resolved once (Checker::TargetOf).
    mutable std::unordered_map<std::string, Target> Targets;

    std::string PathOf(std::string_view name) const { return Joined(Shown, name); }
    // The pointer stays good as long as Pages is not resized. Null means the folder has no HTML
    // file of exactly this name.
    const PageFile* Page(std::string_view name) const {
        const auto found = PageByName.find(std::string(name));
        return found == PageByName.end() ? nullptr : &Pages[found->second];
    }
    const PageFile* Numbered(int page) const { return Page(PageFileName(*Profile, page)); }
};

class Checker {
  public:
    // root should already be absolute and normal, as the viewer's rule takes paths. Each manual
    // folder is a list of its names from the root; a list that is empty stands for the root
    // itself.
    Checker(std::string root, std::vector<std::vector<std::string>> manualFolders,
            ::ManualFolders viewerFolders)
        : Root(std::move(root)), ManualFolders(std::move(manualFolders)),
          ViewerFolders(std::move(viewerFolders)) {}

    std::vector<Language> Languages;
    std::vector<Finding> Findings;

    void Read();
    void CheckAll(const std::vector<HostPage>& hostPages);

  private:
    // The finding gets the path built on Shown, the folder as the user typed it, rather than the
    // normalized Root the files are read from.
    void Add(const Language& language, std::string_view name, SourcePlace place, bool error,
             std::string text) {
        Findings.push_back(
            {language.PathOf(name), place.Line, place.Column, error, std::move(text)});
    }
    void NeededPagesThere(const Language& language);
    void FileNames(const Language& language);
    void PageItself(const Language& language, const PageFile& page);
    void References(const Language& language, const PageFile& page);
    void Reach();
    void BothLanguages();
    void RepeatedBlocks(const Language& language);
    void HostPages(const Language& language, const std::vector<HostPage>& hostPages);

    Resolved Resolve(const Language& language, const std::string& target) const;
    const Target& TargetOf(const Language& language, const std::string& target);
    // The names of a folder under the root, read once, and each under its lowercase form.
    struct Listing {
        std::vector<std::string> Names;
        std::unordered_set<std::string> Exact;
        // When two names differ only in case, emplace keeps the first one listed. The exact set is
        // asked before this map, so that matters only for a link that matches neither.
        std::unordered_map<std::string, std::string> ByLowercase;
    };
    const Listing& NamesIn(const std::string& under);

    std::string Root;
    std::vector<std::vector<std::string>> ManualFolders;
    // The folders the viewer opens files in, for its own rule (CheckManualFile).
    ::ManualFolders ViewerFolders;
    std::map<std::string, Listing> Listings;
    // The needed pages found missing, under the root: a link to one says nothing more.
    std::set<std::string> MissingNeeded;
};

const Checker::Listing& Checker::NamesIn(const std::string& under) {
    // The key is the path under the root, "" for the root. A std::map keeps its nodes in place, so
    // a reference returned earlier stays valid while further folders are added. There is no lock:
    // the threads started in Read must not call this.
    auto found = Listings.find(under);
    if (found == Listings.end()) {
        Listing listing;
        listing.Names = FolderNames(under.empty() ? Root : Joined(Root, under));
        for (const std::string& name : listing.Names) {
            listing.Exact.insert(name);
            listing.ByLowercase.emplace(AsciiLowered(name), name);
        }
        found = Listings.emplace(under, std::move(listing)).first;
    }
    return found->second;
}

void Checker::Read() {
    for (Language& language : Languages) {
        for (const std::string& name : NamesIn(language.Under).Names) {
            if (IsHtmlName(name)) {
                language.Pages.push_back(
                    {name, PageNumberOf(*language.Profile, name), {}, {}, {}, false});
            }
        }
        // The order of pages follows their names, not the order the system lists them in, so that
        // results that depend on it, such as the page a repeated block is reported on, come out
        // the same from run to run.
        std::sort(language.Pages.begin(), language.Pages.end(),
                  [](const PageFile& a, const PageFile& b) { return a.Name < b.Name; });
        for (std::size_t i = 0; i < language.Pages.size(); ++i) {
            language.PageByName[language.Pages[i].Name] = i;
        }
    }
    // Pages are read side by side; each parse is on its own document.
    std::vector<std::pair<const Language*, PageFile*>> work;
    // Pointers are collected in a second pass, once every Pages vector has its final size and
    // order; taken during the first pass, they would be broken by growth or by the sort.
    for (Language& language : Languages) {
        for (PageFile& page : language.Pages) {
            work.emplace_back(&language, &page);
        }
    }
    // The shared counter hands out each index once, so a page is written by one thread only and
    // needs no lock. Everything else the threads touch is only read.
    std::atomic<std::size_t> next = 0;
    const auto readPages = [&] {
        for (std::size_t i = next++; i < work.size(); i = next++) {
            const auto& [language, page] = work[i];
            // The page as the viewer opens it, by its own rule, or why it does not.
            const std::string path = Joined(Joined(Root, language->Under), page->Name);
            const ManualFileCheck allowed = CheckManualFile(path, ViewerFolders);
            if (allowed.Verdict != ManualFileVerdict::Allowed) {
                page->Refused = RefusalOf(path);
                continue;
            }
            // Reads the path the rule resolved, not the one built above, so that the file judged
            // and the file read go by the same name.
            const FileText file = ReadFileText(allowed.Resolved, ManualFileLimit);
            if (file.State == FileState::Regular) {
                page->Reading = ReadPage(file.Text);
                for (const PageAnchor& anchor : page->Reading.Anchors) {
                    page->AnchorNames.insert(anchor.Name);
                }
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1;
    // the upper one keeps a large machine from starting more than 16.
    const unsigned threads =
        std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(16));
    std::vector<std::thread> readers;
    // Counts from 1 because the calling thread reads pages too. With 8 threads allowed and 3
    // pages, two are started; with one page, none.
    for (unsigned i = 1; i < threads && i < work.size(); ++i) {
        readers.emplace_back(readPages);
    }
    readPages();
    // After the joins the pages are complete and visible to this thread, and the checks that
    // follow can read them without locks.
    for (std::thread& reader : readers) {
        reader.join();
    }
}

void Checker::CheckAll(const std::vector<HostPage>& hostPages) {
    // Runs for both languages before anything else: a link from one language to a missing page of
    // the other is silenced through MissingNeeded, which must therefore be complete before the
    // first call to References.
    for (const Language& language : Languages) {
        NeededPagesThere(language);
    }
    for (const Language& language : Languages) {
        FileNames(language);
        for (const PageFile& page : language.Pages) {
            PageItself(language, page);
            References(language, page);
        }
        RepeatedBlocks(language);
        HostPages(language, hostPages);
    }
    Reach();
    BothLanguages();
    // Findings are collected check by check and sorted here by file and place. The sort is stable,
    // so several findings at one place keep the order in which the checks made them.
    std::stable_sort(Findings.begin(), Findings.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.Path, a.Line, a.Column) < std::tie(b.Path, b.Line, b.Column);
    });
}

void Checker::NeededPagesThere(const Language& language) {
    for (const NeededPage& needed : NeededPages) {
        if (language.Numbered(needed.Page) != nullptr) {
            continue;
        }
        std::string why(needed.Why);
        if (const std::size_t at = why.find("%s"); at != std::string::npos) {
            why.replace(at, 2, LanguageName(*language.Profile));
        }
        const std::string what =
            needed.Page == 0 ? "the glossary" : "page " + std::to_string(needed.Page);
        const std::string name = PageFileName(*language.Profile, needed.Page);
        // The key has the form of Unsplit(Parts), "DataEN/Help/" and the name, or the name alone
        // when the root is the language folder. References and BothLanguages look it up in the
        // same form; a change here must be made there too.
        MissingNeeded.insert(language.Under.empty() ? name : language.Under + "/" + name);
        Add(language, name, {}, true, what + " is missing: " + why);
    }
}

void Checker::FileNames(const Language& language) {
    for (const PageFile& page : language.Pages) {
        if (page.Number) {
            continue;
        }
        // Other HTML files are allowed in the folder; only a name close to the page pattern is an
        // error, as the writer surely meant it to be opened by number.
        const std::optional<int> meant = MeantPageNumber(*language.Profile, page.Name);
        if (!meant) {
            continue;
        }
        std::string text = Quoted(page.Name) + " looks like a page, but no page number opens it";
        if (*meant > 0) {
            text += ": page " + std::to_string(*meant) + " is " +
                    Quoted(PageFileName(*language.Profile, *meant));
        }
        Add(language, page.Name, {}, true, std::move(text));
    }
}

void Checker::PageItself(const Language& language, const PageFile& page) {
    // The contents of a refused page were not read, so going on would report a missing title and
    // charset that say nothing about the file.
    if (!page.Refused.empty()) {
        Add(language, page.Name, {}, true, page.Refused);
        return;
    }
    const PageReading& reading = page.Reading;
    if (reading.InvalidUtf8.Line > 0) {
        Add(language, page.Name, reading.InvalidUtf8, true,
            "the page is declared UTF-8, but its text is not UTF-8 from here on");
    }
    for (const MarkupProblem& problem : reading.Problems) {
        Add(language, page.Name, problem.Place, false, ProblemText(problem));
    }
    // A late declaration is one warning and a missing one another: the else keeps a page from
    // getting both.
    if (reading.LateCharsetPlace.Line > 0) {
        Add(language, page.Name, reading.LateCharsetPlace, false,
            "the charset is declared after the first " + Thousands(DeclarationWindow) +
                " bytes, where a browser looks for it: move this <meta> up, above what comes "
                "before it (a long comment, say)");
    } else if (reading.DeclaredCharset.empty()) {
        Add(language, page.Name, {}, false,
            "no charset is declared: add <meta charset=\"utf-8\">, or the viewer and search guess "
            "it");
    }
    if (!reading.HasTitle) {
        Add(language, page.Name, {}, false, "the page has no <title>");
    } else if (page.Number && *page.Number > 0) {
        const std::string number = std::to_string(*page.Number);
        const std::string& title = reading.TitleElement;
        // The character after the number must not be a digit, or page 50 would accept the title
        // "500 Printing". "50" alone and "50. Printing" both pass. The glossary and pages without
        // a number are not held to this. The cast is needed because isdigit is undefined for
        // negative char values.
        const bool numbered = title.starts_with(number) &&
                              (title.size() == number.size() ||
                               !std::isdigit(static_cast<unsigned char>(title[number.size()])));
        if (!numbered) {
            Add(language, page.Name, reading.TitlePlace, false,
                "the title " + Quoted(title) + " does not start with the page's number, " + number);
        }
    }
}

Resolved Checker::Resolve(const Language& language, const std::string& target) const {
    Resolved resolved;
    std::string_view text(target);
    // Strips spaces and control characters, line breaks included, from both ends, since an
    // attribute's value may be wrapped in them.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    // A colon makes a scheme only when a letter starts the text and nothing but scheme characters
    // come before it, so "a/b:c.htm" is still a path because of its slash.
    const std::size_t schemeEnd = text.find(':');
    const bool hasScheme =
        schemeEnd != std::string_view::npos && schemeEnd > 0 &&
        std::isalpha(static_cast<unsigned char>(text[0])) &&
        text.substr(0, schemeEnd)
                .find_first_not_of(
                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") ==
            std::string_view::npos;
    resolved.Written = target;
    // A drive letter is a local path, not a scheme.
    if (hasScheme && schemeEnd > 1 && !SameNoCase(text.substr(0, schemeEnd), "file")) {
        return resolved;
    }
    const std::size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        resolved.Fragment = PercentDecoded(text.substr(hash + 1));
    }
    // The path ends at the first "?" or "#": "a.htm?x#L001" gives the path "a.htm" and the
    // fragment "L001". The cut comes before decoding, so an encoded "%23" in a file name is not
    // taken for the start of a fragment.
    std::string path = PercentDecoded(text.substr(0, std::min(text.find('?'), hash)));
    std::replace(path.begin(), path.end(), '\\', '/');
    resolved.Written = path;
    // A leading slash covers backslashes too, as they were turned round just above, so
    // "\\server\x" also counts as outside.
    if (hasScheme || path.starts_with('/')) {
        resolved.Place = Resolved::Where::Outside;
        resolved.Written = std::string(text.substr(0, hash));
        return resolved;
    }
    // Starts from the language's folder, where its pages lie. From "DataEN/Help", the path
    // "../../DataFR/Aide/x.htm" removes both names and ends as "DataFR/Aide/x.htm". The test for
    // an empty folder is needed because Split("") gives one empty name.
    std::vector<std::string> parts =
        language.Under.empty() ? std::vector<std::string>{} : Split(language.Under);
    resolved.Place = Resolved::Where::Inside;
    if (path.empty()) {
        resolved.SamePage = true;
        return resolved;
    }
    for (const std::string& part : Split(path)) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            // One more ".." would climb above the root, which no manual folder can contain.
            if (parts.empty()) {
                resolved.Place = Resolved::Where::Outside;
                return resolved;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    const bool inside =
        std::any_of(ManualFolders.begin(), ManualFolders.end(), [&](const auto& folder) {
            // The path must have more names than the folder, so the folder itself is not a target.
            // This also ensures that an Inside address that is not the same page has at least one
            // part, on which TargetOf and References rely when they take the last one.
            if (parts.size() <= folder.size()) {
                return false;
            }
            for (std::size_t i = 0; i < folder.size(); ++i) {
                // Case is ignored here on purpose: a folder in the wrong case is still the
                // manual's, and References then reports the difference from the disk instead of
                // calling the file outside.
                if (!SameNoCase(parts[i], folder[i])) {
                    return false;
                }
            }
            return true;
        });
    resolved.Place = inside ? Resolved::Where::Inside : Resolved::Where::Outside;
    resolved.Parts = std::move(parts);
    return resolved;
}

// Kept per language and keyed by the address as written, because the same text leads to another
// file from the other language's folder. An unordered_map does not move its elements when it
// grows, so the returned reference stays valid.
const Target& Checker::TargetOf(const Language& language, const std::string& target) {
    auto& targets = language.Targets;
    if (const auto found = targets.find(target); found != targets.end()) {
        return found->second;
    }
    Target resolved{Resolve(language, target), {}, nullptr, nullptr};
    // A same-page address has nothing to look for and gets no Page: the entry is shared by all
    // pages of the language that use the same text.
    if (resolved.Address.Place == Resolved::Where::Inside && !resolved.Address.SamePage) {
        // Each folder of the path in turn, as written; a name that differs in case only is found
        // on Windows alone.
        std::vector<std::string> onDisk;
        bool missing = false;
        for (const std::string& part : resolved.Address.Parts) {
            // Looks in the folder as it is really named so far, not as written, so one name in the
            // wrong case does not hide the names below it.
            const Listing& names = NamesIn(Unsplit(onDisk));
            if (names.Exact.contains(part)) {
                onDisk.push_back(part);
                continue;
            }
            const auto other = names.ByLowercase.find(AsciiLowered(part));
            if (other == names.ByLowercase.end()) {
                missing = true;
                break;
            }
            onDisk.push_back(other->second);
        }
        if (!missing) {
            resolved.OnDisk = std::move(onDisk);
        }
        const std::vector<std::string>& parts = resolved.Address.Parts;
        const std::string folder =
            Unsplit(std::vector<std::string>(parts.begin(), parts.end() - 1));
        for (const Language& owner : Languages) {
            // OnDisk must equal the written parts exactly. A missing file or a difference in case
            // leaves Page null, so Reach does not count such a link as leading to the page.
            if (owner.Under == folder && resolved.OnDisk == parts) {
                resolved.Owner = &owner;
                resolved.Page = owner.Page(parts.back());
            }
        }
    }
    return targets.emplace(target, std::move(resolved)).first->second;
}

void Checker::References(const Language& language, const PageFile& page) {
    for (const PageReference& reference : page.Reading.References) {
        const Target& target = TargetOf(language, reference.Target);
        const Resolved& resolved = target.Address;
        if (resolved.Place == Resolved::Where::Skipped) {
            continue;
        }
        if (resolved.Place == Resolved::Where::Outside) {
            Add(language, page.Name, reference.Place, true,
                Quoted(resolved.Written) +
                    " is a local file outside the manual's folders: the viewer does not open it");
            continue;
        }
        // The page whose ids the fragment is looked up in; null when the target is not a listed
        // page.
        const PageFile* anchored = resolved.SamePage ? &page : target.Page;
        if (!resolved.SamePage && !target.OnDisk) {
            // The missing page already has its own error, and repeating it at every link to it
            // would bury the rest.
            if (MissingNeeded.contains(Unsplit(resolved.Parts))) {
                continue;
            }
            std::string text = std::string(KindText(reference.What)) + " " +
                               Quoted(resolved.Written) + " does not exist";
            const std::string& name = resolved.Parts.back();
            // The name is read by the pattern of the linking page's language. The proposal is left
            // out when it would equal the name already written, which is simply missing.
            if (const std::optional<int> meant = MeantPageNumber(*language.Profile, name);
                meant && *meant > 0 && PageFileName(*language.Profile, *meant) != name) {
                text += ": page " + std::to_string(*meant) + " is " +
                        Quoted(PageFileName(*language.Profile, *meant));
            }
            Add(language, page.Name, reference.Place, true, std::move(text));
            continue;
        }
        if (!resolved.SamePage && *target.OnDisk != resolved.Parts) {
            // The written path with its last names as they are on disk.
            const std::vector<std::string>& onDisk = *target.OnDisk;
            // Puts the names from the disk over the written ones from the end backwards, so the
            // message keeps the writer's leading "..". "../../dataen/help/a.htm" with "DataEN",
            // "Help", "A.htm" on disk becomes "../../DataEN/Help/A.htm". It stops at "." or "..",
            // where the two lists no longer match name for name.
            std::vector<std::string> written = Split(resolved.Written);
            std::size_t tail = 0;
            while (tail < written.size() && tail < onDisk.size() &&
                   written[written.size() - 1 - tail] != ".." &&
                   written[written.size() - 1 - tail] != ".") {
                written[written.size() - 1 - tail] = onDisk[onDisk.size() - 1 - tail];
                ++tail;
            }
            Add(language, page.Name, reference.Place, true,
                Quoted(resolved.Written) + " is " + Quoted(Unsplit(written)) +
                    " on disk: it opens on Windows only");
            continue;
        }
        // A page the viewer refuses is reported as such, not for what it lacks.
        if (anchored == nullptr || !anchored->Refused.empty() || resolved.Fragment.empty() ||
            SameNoCase(resolved.Fragment, "top")) {
            continue;
        }
        if (!anchored->AnchorNames.contains(resolved.Fragment)) {
            Add(language, page.Name, reference.Place, true,
                Quoted(resolved.Written + "#" + resolved.Fragment) + ": " +
                    (resolved.SamePage ? std::string("this page") : resolved.Parts.back()) +
                    " has no id or name " + Quoted(resolved.Fragment));
        }
    }
}

// The pages a reader reaches by links from the contents, the index and the glossary of either
// language.
void Checker::Reach() {
    // Pages found but not yet followed. Each entry carries its language, since a link may cross to
    // the other one and its page's own addresses must then be resolved from there.
    std::vector<std::pair<const Language*, const PageFile*>> waiting;
    for (Language& language : Languages) {
        // The probe page 500 is not a starting point, so it needs a link like other pages or it
        // gets the warning below.
        for (const int root : {1, 2, 3, 4, 0}) {
            if (const PageFile* page = language.Numbered(root); page != nullptr) {
                waiting.emplace_back(&language, page);
            }
        }
    }
    for (auto& [language, page] : waiting) {
        // Marked before the walk and again at the moment of queuing, never at the visit: each page
        // enters the list once, and pages that link to each other do not make the walk endless.
        page->Reached = true;
    }
    while (!waiting.empty()) {
        // Copied before pop_back, because the emplace_back below may move the vector's storage
        // while the references are still being followed.
        const auto [language, page] = waiting.back();
        waiting.pop_back();
        for (const PageReference& reference : page->Reading.References) {
            // Images, stylesheets, scripts and media do not take a reader to another page.
            if (reference.What != PageReference::Kind::Link &&
                reference.What != PageReference::Kind::Frame) {
                continue;
            }
            const Target& target = TargetOf(*language, reference.Target);
            if (target.Page != nullptr && !target.Page->Reached) {
                target.Page->Reached = true;
                waiting.emplace_back(target.Owner, target.Page);
            }
        }
    }
    for (const Language& language : Languages) {
        for (const PageFile& page : language.Pages) {
            // FileNames has already reported a misnamed page as an error, and once it is renamed
            // links may well reach it.
            const bool misnamed = !page.Number && MeantPageNumber(*language.Profile, page.Name);
            if (!page.Reached && !misnamed) {
                Add(language, page.Name, {}, false,
                    "no link reaches this page from the contents, the index or the glossary");
            }
        }
    }
}

void Checker::BothLanguages() {
    // With one language loaded there is nothing to compare, even if the other's folder exists
    // beside it.
    if (Languages.size() != 2) {
        return;
    }
    // Each language takes its turn as the one examined, so a page or anchor missing on either side
    // is reported on the side that has it.
    for (const Language& language : Languages) {
        const Language& other =
            Languages[0].Profile == language.Profile ? Languages[1] : Languages[0];
        const std::string otherName(LanguageName(*other.Profile));
        for (const PageFile& page : language.Pages) {
            if (!page.Number || *page.Number == 0) {
                continue;
            }
            const PageFile* twin = other.Numbered(*page.Number);
            const std::string twinName = PageFileName(*other.Profile, *page.Number);
            const std::string twinKey =
                other.Under.empty() ? twinName : other.Under + "/" + twinName;
            // A needed page missing from the other language already has its error there, so the
            // warning on this side is dropped.
            if (twin == nullptr && MissingNeeded.contains(twinKey)) {
                continue;
            }
            if (twin == nullptr) {
                Add(language, page.Name, {}, false,
                    "page " + std::to_string(*page.Number) + " is not in " + otherName + " (" +
                        Quoted(twinName) + "): a host command opens it in either language");
                continue;
            }
            for (const PageAnchor& anchor : page.Reading.Anchors) {
                // Only anchors of the form a host can ask for, such as "L012", must exist in both
                // languages; other ids serve links within the pages and may differ.
                if (HostAnchorNumber(anchor.Name) == 0) {
                    continue;
                }
                const bool shared =
                    std::any_of(twin->Reading.Anchors.begin(), twin->Reading.Anchors.end(),
                                [&](const PageAnchor& mate) { return mate.Name == anchor.Name; });
                if (!shared) {
                    Add(language, page.Name, anchor.Place, false,
                        "anchor " + Quoted(anchor.Name) + " is not on the " + otherName + " page " +
                            Quoted(twinName) + ": a host command opens it in either language");
                }
            }
        }
    }
}

void Checker::RepeatedBlocks(const Language& language) {
    // One entry for each page, empty ones included, in the order of Pages: block.FirstPage is used
    // as an index into that vector below, so no page may be left out here.
    std::vector<const std::vector<PageBlock>*> blocks;
    for (const PageFile& page : language.Pages) {
        blocks.push_back(&page.Reading.Blocks);
    }
    const std::string pages = std::to_string(language.Pages.size());
    for (const RepeatedBlock& block : FindRepeatedBlocks(blocks)) {
        const std::string where = " on " + std::to_string(block.Pages) + " of " + pages + " pages";
        Add(language, language.Pages[block.FirstPage].Name, block.Place, false,
            block.Texts.size() == 1
                ? Quoted(block.Texts.front()) + " is" + where +
                      ": mark it data-search=\"skip\", or search finds it on every page"
                : "this block of " + std::to_string(block.Texts.size()) + " texts, from " +
                      Quoted(block.Texts.front()) + " to " + Quoted(block.Texts.back()) + ", is" +
                      where +
                      ": mark the element that holds it data-search=\"skip\", or search finds "
                      "its words on every page");
    }
}

void Checker::HostPages(const Language& language, const std::vector<HostPage>& hostPages) {
    for (const HostPage& host : hostPages) {
        // Page numbers from -1 to -5 name no page file to check and are passed over without a
        // finding.
        if (host.Page < 0 && host.Page >= -5) {
            continue;
        }
        const std::string name = PageFileName(*language.Profile, host.Page);
        const PageFile* page = language.Page(name);
        const std::string what =
            host.Page == 0 ? "the glossary" : "page " + std::to_string(host.Page);
        if (page == nullptr) {
            Add(language, name, {}, true, what + ", which the host opens, is missing");
            continue;
        }
        // 0 means that no anchor was asked for; ParseHostPages takes anchors from 1 up, so it
        // cannot come from a written anchor.
        if (host.Anchor == 0) {
            continue;
        }
        const std::string anchor = HostAnchor(host.Anchor);
        if (!page->AnchorNames.contains(anchor)) {
            Add(language, name, {}, true,
                "the host opens " + what + " at anchor " + std::to_string(host.Anchor) +
                    ", but the page has no id or name " + Quoted(anchor));
        }
    }
}

// "manual/DataEN/Help/" gives "Help". A backslash separates names on Windows only, as elsewhere it
// may be part of a file name.
std::string LastName(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && (path.back() == '/' || path.back() == PathSeparator)) {
        path.pop_back();
    }
    const std::size_t slash = path.find_last_of(PathSeparator == '/' ? "/" : "/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops the last character without looking at it, so the folder given must end with a slash, as
// the profiles' installed folders do.
std::string WithoutSlash(std::string_view folder) {
    return std::string(folder.substr(0, folder.size() - 1));
}

// The folder as an absolute path with no "." or ".." in it, as the viewer's rule takes paths.
std::string Normal(const std::string& folder) {
    std::error_code error;
    // lexically_normal works on the text and does not follow links. It keeps a trailing separator,
    // which the loop then takes off. If the absolute path cannot be made, the folder is returned
    // as it was given.
    std::string path = std::filesystem::absolute(folder, error).lexically_normal().string();
    while (path.size() > 1 && (path.back() == '/' || path.back() == PathSeparator)) {
        path.pop_back();
    }
    return error ? folder : path;
}

// The languages a folder holds, or why it is not a manual.
std::optional<Checker> MakeChecker(const std::string& folder, std::string& notAManual) {
    // notAManual is written only when no checker is returned, so callers can show it as the whole
    // explanation.
    if (!IsFolder(folder)) {
        notAManual = PathExists(folder) ? folder + " is a file, not a folder: give the program "
                                                   "folder, or a folder of pages"
                                        : folder + " does not exist";
        return std::nullopt;
    }
    // Both folders are listed even if only one exists, so a link into the absent language is
    // reported as a missing file, not as one outside the manual.
    std::vector<std::vector<std::string>> manualFolders;
    for (const LanguageProfile* profile : {&FrenchProfile, &EnglishProfile}) {
        manualFolders.push_back(Split(WithoutSlash(profile->InstalledFolder)));
    }
    std::vector<Language> languages;
    for (const LanguageProfile* profile : {&FrenchProfile, &EnglishProfile}) {
        const std::string under = WithoutSlash(profile->InstalledFolder);
        if (IsFolder(Joined(folder, under))) {
            // Shown is built on the folder as given, while the checker's root is its normal form,
            // so findings repeat the path the user typed.
            languages.push_back({profile, under, Joined(folder, under), {}, {}, {}});
        }
    }
    if (!languages.empty()) {
        Checker checker(Normal(folder), manualFolders, ManualFoldersUnder(Normal(folder)));
        checker.Languages = std::move(languages);
        return checker;
    }
    // One language folder: its name, else its probe page, says which.
    const std::string name = LastName(folder);
    // French is tried first, so a folder that fits both, for instance one with both probe pages,
    // is checked as French.
    for (const LanguageProfile* profile : {&FrenchProfile, &EnglishProfile}) {
        const std::vector<std::string> under = Split(WithoutSlash(profile->InstalledFolder));
        // Compared with case, and with the last name only: "Help" or "Aide".
        const bool named = name == under.back();
        const bool probed =
            IsFolder(folder) && PathExists(Joined(folder, PageFileName(*profile, 500)));
        if (named || probed) {
            // Under its program folder the other language's folder is the manual's too.
            const std::string program = Normal(Joined(Joined(folder, ".."), ".."));
            // The name alone does not prove the layout. "Help" counts as installed only if the
            // folder two levels up really holds "DataEN/Help"; otherwise it is treated as a lone
            // folder of pages.
            const bool standard =
                named && IsFolder(Joined(program, WithoutSlash(profile->InstalledFolder)));
            // A folder of pages alone is the manual's only folder, as the preview places it.
            Checker checker(standard ? program : Normal(folder),
                            standard ? manualFolders : std::vector<std::vector<std::string>>{{}},
                            standard ? ManualFoldersUnder(program)
                                     : ::ManualFolders{{Normal(folder)}, std::string()});
            checker.Languages.push_back({profile,
                                         standard ? WithoutSlash(profile->InstalledFolder) : "",
                                         folder,
                                         {},
                                         {},
                                         {}});
            return checker;
        }
    }
    notAManual = folder + " holds neither DataFR/Aide nor DataEN/Help, and is not a folder of "
                          "pages of either language";
    return std::nullopt;
}

// Gives "no error", "1 error" and "3 errors"; the plural is a plain "s", so the word passed in
// must form it that way.
std::string Counted(std::size_t count, std::string_view one) {
    if (count == 0) {
        return "no " + std::string(one);
    }
    return std::to_string(count) + " " + std::string(one) + (count > 1 ? "s" : "");
}

} // namespace

std::optional<std::vector<HostPage>> ParseHostPages(std::string_view list) {
    std::vector<HostPage> pages;
    // Takes an optional minus and digits only. "+5", " 5", "--5" and an empty text are refused,
    // and so is a number outside low to 32767; value may have been changed even when the answer is
    // false.
    const auto number = [](std::string_view text, int low, int& value) {
        const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && value >= low &&
               value <= 32767;
    };
    std::size_t start = 0;
    // "500,12#3" gives page 500 without an anchor and page 12 with anchor 3. The loop also runs
    // for the text after a last comma, so an empty list or a trailing comma gives an empty item
    // and fails.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string_view item = list.substr(start, end - start);
        const std::size_t hash = item.find('#');
        HostPage page;
        if (!number(item.substr(0, hash), -32768, page.Page) ||
            (hash != std::string_view::npos && !number(item.substr(hash + 1), 1, page.Anchor))) {
            // One bad item refuses the whole list, so a mistyped page cannot silently go
            // unchecked.
            return std::nullopt;
        }
        pages.push_back(page);
        start = end + 1;
    }
    return pages;
}

ManualCheck CheckManual(const std::string& folder, const std::vector<HostPage>& hostPages) {
    ManualCheck check;
    std::optional<Checker> checker = MakeChecker(folder, check.NotAManual);
    if (!checker) {
        return check;
    }
    // Read must come first: CheckAll works only on the pages it lists and parses.
    checker->Read();
    checker->CheckAll(hostPages);
    for (const Language& language : checker->Languages) {
        // Counts the HTML files listed, those the viewer refuses included.
        check.PagesRead += static_cast<int>(language.Pages.size());
    }
    check.Findings = std::move(checker->Findings);
    return check;
}

std::string FindingLine(const Finding& finding) {
    return finding.Path + ":" + std::to_string(finding.Line) + ":" +
           std::to_string(finding.Column) + (finding.Error ? ": error: " : ": warning: ") +
           finding.Text;
}

std::string SummaryLine(const ManualCheck& check) {
    const auto errors = static_cast<std::size_t>(std::count_if(
        check.Findings.begin(), check.Findings.end(), [](const Finding& f) { return f.Error; }));
    return "checked " + Counted(static_cast<std::size_t>(check.PagesRead), "page") + ": " +
           Counted(errors, "error") + ", " + Counted(check.Findings.size() - errors, "warning");
}

std::optional<std::string> PageTable(const std::string& folder, std::string& notAManual) {
    std::optional<Checker> checker = MakeChecker(folder, notAManual);
    if (!checker) {
        return std::nullopt;
    }
    checker->Read();
    // The map puts rows in order of page number, the glossary's 0 first. Within one number the
    // rows keep the order of Languages, French before English.
    std::map<int, std::vector<std::string>> rows;
    for (const Language& language : checker->Languages) {
        const std::string code = &*language.Profile == &FrenchProfile ? "fr" : "en";
        for (const PageFile& page : language.Pages) {
            if (!page.Number) {
                continue;
            }
            // A set, so that anchors come out in rising order and an id given twice on a page is
            // listed once.
            std::set<int> anchors;
            for (const PageAnchor& anchor : page.Reading.Anchors) {
                if (const int number = HostAnchorNumber(anchor.Name); number > 0) {
                    anchors.insert(number);
                }
            }
            std::string anchorList;
            for (const int anchor : anchors) {
                anchorList += (anchorList.empty() ? "" : ",") + std::to_string(anchor);
            }
            // A row reads like "7", "fr", "1,12" and the title, with tabs between. The dash keeps
            // the anchors column from being empty on a page that has none.
            rows[*page.Number].push_back(std::to_string(*page.Number) + "\t" + code + "\t" +
                                         (anchorList.empty() ? "-" : anchorList) + "\t" +
                                         page.Reading.TitleElement);
        }
    }
    std::string table = "page\tlanguage\tanchors\ttitle\n";
    for (const auto& [number, lines] : rows) {
        for (const std::string& line : lines) {
            table += line + "\n";
        }
    }
    return table;
}
