/*
 * Searches the installed manual with one index a language, kept until the names, sizes or times of
 * its pages change. Search and PageAt work on the caller's thread, while Start and StartPageAt
 * queue requests for a single worker that calls the same two methods; Prepare builds an index
 * ahead on a thread of its own. Lock covers the indexes through building and searching, MadeLock
 * the finished results pages, and QueueLock the requests and the starting of threads. The
 * destructor sets Stopping, which ends builds and the worker early, and then joins the threads.
 */
#include "search/manual_search.h"

#include "browsing/address_rules.h"
#include "common/file_access.h"
#include "common/file_names.h"
#include "common/manual_files.h"
#include "common/text.h"
#include "display/page_address.h"
#include "search/results_page.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

constexpr std::size_t ResultLimit = 50;
// Results pages kept for Back and Next.
constexpr std::size_t PagesKept = 32;

// The contents (pages 1 to 3), the index and the glossary: pages that list the manual's terms.
bool ListingPage(const LanguageProfile& profile, std::string_view name) {
    if (name == profile.GlossaryFile) {
        return true;
    }
    for (int page = 1; page <= IndexPage; ++page) {
        if (name == std::string(profile.PageFilePrefix) + ZeroPadded3(page) + ".htm") {
            return true;
        }
    }
    return false;
}

// The ending counts in any case: "INDEX.HTM" is a page, while ".index.htm" is not, because of its
// leading dot.
bool PageName(std::string_view original) {
    const std::string name = AsciiLowered(original);
    return !name.starts_with('.') && (name.ends_with(".htm") || name.ends_with(".html"));
}

} // namespace

ManualSearch::ManualSearch(std::string programDir) : ProgramDir(std::move(programDir)) {}

ManualSearch::~ManualSearch() {
    // Set before the joins, so that a build under way gives up at its next page.
    Stopping = true;
    {
        // Taking the lock before notifying closes a gap: a worker that has just found nothing to
        // do is either asleep by then, and is woken, or tests Stopping again. The callbacks of the
        // dropped requests are never called.
        std::lock_guard queue(QueueLock);
        Waiting.reset();
        PagesWaiting.clear();
    }
    Asked.notify_all();
    if (Worker.joinable()) {
        Worker.join();
    }
    for (std::thread& builder : Builders) {
        builder.join();
    }
}

void ManualSearch::Prepare(const LanguageProfile& profile) {
    std::lock_guard queue(QueueLock);
    // Profiles are told apart by address, and the thread keeps a reference, so the same long-lived
    // object has to be passed each time.
    if (std::find(Prepared.begin(), Prepared.end(), &profile) != Prepared.end()) {
        return;
    }
    Prepared.push_back(&profile);
    // One thread a language, so that asking for the second never waits for the first.
    Builders.emplace_back([this, &profile] {
    // The lowest priority, so that the window and the host's commands never wait for it.
#ifdef _WIN32
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
#else
        // On Linux a thread has a nice value of its own.
        setpriority(PRIO_PROCESS, 0, 19);
#endif
        // An exception leaving the thread would end the program. A failed build leaves no index
        // behind, so the next search builds it again.
        try {
            std::lock_guard guard(Lock);
            Current(profile);
        } catch (const std::exception&) {
        }
    });
}

// A folder that cannot be opened gives an empty list, and an error on the way ends the list early.
// If a page's time cannot be read, its size and time both count as 0.
std::vector<ManualSearch::PageStamp> ManualSearch::PageStamps(const std::string& folder) {
    std::vector<PageStamp> pages;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        std::error_code statError;
        if (PageName(name) && entry->is_regular_file(statError)) {
            const std::uintmax_t size = entry->file_size(statError);
            const auto modified = entry->last_write_time(statError).time_since_epoch();
            pages.push_back(
                {std::move(name), statError ? 0 : size,
                 statError
                     ? 0
                     : std::chrono::duration_cast<std::chrono::nanoseconds>(modified).count()});
        }
    }
    // Directory order is unspecified; without sorting, Current could take an unchanged folder for
    // a changed one.
    std::sort(pages.begin(), pages.end(),
              [](const PageStamp& a, const PageStamp& b) { return a.Name < b.Name; });
    return pages;
}

std::vector<std::string> ManualSearch::PageNames(const std::string& folder) {
    std::vector<std::string> names;
    for (PageStamp& page : PageStamps(folder)) {
        names.push_back(std::move(page.Name));
    }
    return names;
}

// The caller must hold Lock and keep it while using the pointer, since a later call may free the
// index. Null means that the manual is not installed or that the build was stopped.
SearchIndex* ManualSearch::Current(const LanguageProfile& profile) {
    if (!ManualInstalled(profile, ProgramDir)) {
        Indexes.erase(&profile);
        return nullptr;
    }
    const std::string folder = JoinPath(ProgramDir, profile.InstalledFolder);
    std::vector<PageStamp> pages = PageStamps(folder);
    LanguageIndex& kept = Indexes[&profile];
    if (kept.Index != nullptr && kept.Pages == pages) {
        return kept.Index.get();
    }
    // Freed before the build, so that two indexes of a language are not in memory together, and a
    // build that stops or throws leaves an empty entry, not an outdated one.
    kept.Index.reset();
    // The search reads what the view may show, by the view's own rule.
    const ManualFolders manual = ManualFoldersUnder(ProgramDir);
    std::unique_ptr<SearchIndex> index = IndexOf(profile, folder, pages, manual, &Stopping);
    if (index == nullptr) {
        return nullptr;
    }
    kept.Pages = std::move(pages);
    kept.Index = std::move(index);
    return kept.Index.get();
}

// Returns null only when stopping is given and becomes true. Pages that are refused, unreadable or
// not read whole are left out without an error.
std::unique_ptr<SearchIndex> ManualSearch::IndexOf(const LanguageProfile& profile,
                                                   const std::string& folder,
                                                   const std::vector<PageStamp>& pages,
                                                   const ManualFolders& manual,
                                                   const std::atomic<bool>* stopping) {
    auto index = std::make_unique<SearchIndex>(profile.SearchStemming);
    const bool ended = !folder.empty() && (folder.back() == '/' || folder.back() == PathSeparator);
    const std::string prefix = ended ? folder : JoinPath(folder, "");
    std::vector<std::string> names;
    std::vector<PageText> texts;
    for (const PageStamp& stamp : pages) {
        if (stopping != nullptr && *stopping) {
            return nullptr;
        }
        const ManualFileCheck check = CheckManualFile(prefix + stamp.Name, manual);
        if (check.Verdict != ManualFileVerdict::Allowed) {
            continue;
        }
        // Reads the path that the check resolved, not the joined name, so that the file read is
        // the one that was judged.
        const FileText page = ReadFileText(check.Resolved, ManualFileLimit);
        if (page.State == FileState::Regular && page.Whole) {
            names.push_back(stamp.Name);
            texts.push_back(ExtractPageText(page.Text));
        }
    }
    // This takes the texts of all pages together, hence the second loop for adding them. Names and
    // texts were filled in step, so the same i means the same page.
    LeaveOutRepeatedBlocks(texts);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (stopping != nullptr && *stopping) {
            return nullptr;
        }
        index->Add(names[i], texts[i], ListingPage(profile, names[i]));
    }
    index->Complete();
    return index;
}

ManualSearch::Page ManualSearch::Search(const LanguageProfile& profile, std::string_view typed) {
    // Held until the page is made, because the index belongs to Indexes; a search during a build
    // waits and then uses the finished index.
    std::lock_guard guard(Lock);
    Page page{ResultsAddress(profile, typed), {}};
    SearchIndex* index = Current(profile);
    page.Html = index != nullptr ? ResultsPageHtml(profile, typed, index->Find(typed, ResultLimit))
                                 : NotInstalledPageHtml(profile, typed);
    std::lock_guard kept(MadeLock);
    // A repeated search replaces its old page and moves to the end, so the front is the one made
    // longest ago; a 33rd page pushes it out.
    std::erase_if(Made, [&](const Page& made) { return made.Address == page.Address; });
    Made.push_back(page);
    if (Made.size() > PagesKept) {
        Made.pop_front();
    }
    return page;
}

// Takes MadeLock alone, so a kept page can be had while an index is being built.
std::optional<std::string> ManualSearch::KeptPageAt(std::string_view address) {
    std::lock_guard kept(MadeLock);
    for (const Page& page : Made) {
        if (page.Address == address) {
            return page.Html;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ManualSearch::PageAt(std::string_view address) {
    // A kept page is returned as it was made, even if the manual has changed since; a results
    // address no longer kept is searched anew.
    if (std::optional<std::string> kept = KeptPageAt(address)) {
        return kept;
    }
    const std::optional<SearchAddress> parsed = ParseSearchAddress(address);
    if (!parsed || parsed->What != SearchAddress::Kind::Results) {
        return std::nullopt;
    }
    return Search(*parsed->Profile, parsed->Typed).Html;
}

void ManualSearch::Start(const LanguageProfile& profile, std::string typed,
                         std::function<void(const Page& page)> done) {
    {
        std::lock_guard queue(QueueLock);
        // Only the newest search waits: it replaces one not yet begun, whose callback is then
        // never called.
        Waiting = Request{&profile, std::move(typed), std::move(done)};
        // Tested under QueueLock, so two callers cannot both start the worker.
        if (!Worker.joinable()) {
            Worker = std::thread([this] { Work(); });
        }
    }
    Asked.notify_one();
}

void ManualSearch::StartPageAt(std::string address,
                               std::function<void(std::optional<std::string>)> done) {
    {
        std::lock_guard queue(QueueLock);
        // A full queue is answered at once with no page, on the caller's thread; other answers
        // come from the worker.
        if (PagesWaiting.size() >= PagesWaitingLimit) {
            done(std::nullopt);
            return;
        }
        PagesWaiting.push_back({std::move(address), std::move(done)});
        if (!Worker.joinable()) {
            Worker = std::thread([this] { Work(); });
        }
    }
    Asked.notify_one();
}

void ManualSearch::Work() {
    while (!Stopping) {
        Request request;
        std::optional<PageRequest> pageRequest;
        {
            std::unique_lock queue(QueueLock);
            Asked.wait(queue,
                       [this] { return Stopping || Waiting.has_value() || !PagesWaiting.empty(); });
            if (Stopping) {
                return;
            }
            // Page requests go first, in the order they came; a waiting search is taken when none
            // is left.
            if (!PagesWaiting.empty()) {
                pageRequest = std::move(PagesWaiting.front());
                PagesWaiting.pop_front();
            } else {
                request = std::move(*Waiting);
                Waiting.reset();
            }
        }
        if (pageRequest) {
            // Stays empty if PageAt throws, and the callback still runs, so the requester gets an
            // answer.
            std::optional<std::string> page;
            try {
                page = PageAt(pageRequest->Address);
            } catch (const std::exception&) {
            }
            if (!Stopping) {
                pageRequest->Done(std::move(page));
            }
            continue;
        }
        // An index that cannot be made (no memory) leaves the window as it was.
        try {
            const Page page = Search(*request.Profile, request.Typed);
            // A build cut short by Stopping makes Search return the page for a manual that is not
            // installed; this test keeps it from being shown.
            if (!Stopping) {
                request.Done(page);
            }
        } catch (const std::exception&) {
        }
    }
}
