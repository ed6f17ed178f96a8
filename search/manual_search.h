#pragma once

#include "common/manual_files.h"
#include "display/language_profiles.h"
#include "search/search_index.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The search of every page of the installed manual, one index a language, built at the first
// search in that language and kept for the run; built again when the folder's list of pages, or
// the size or modification time of any of them, has changed, so that a page edited while the
// viewer runs is found by its new words. Pages are only read: nothing is written anywhere.
class ManualSearch {
  public:
    explicit ManualSearch(std::string programDir);
    // Stops a build under way and waits for the worker.
    ~ManualSearch();
    ManualSearch(const ManualSearch&) = delete;
    ManualSearch& operator=(const ManualSearch&) = delete;

    // The results page of the words in the profile's language, its address and HTML; the page is
    // kept, so that the address serves it again. Safe from any thread.
    struct Page {
        std::string Address;
        std::string Html;
    };
    Page Search(const LanguageProfile& profile, std::string_view typed);

    // Searches on a worker thread and hands the page to done there. A request made while another
    // waits replaces it: only the last one asked is answered.
    void Start(const LanguageProfile& profile, std::string typed,
               std::function<void(const Page& page)> done);

    // The HTML of a results address: the page kept, or made again.
    std::optional<std::string> PageAt(std::string_view address);
    // The page kept at the address, made nothing: what a caller that must not wait may serve.
    std::optional<std::string> KeptPageAt(std::string_view address);
    // PageAt on the worker thread, handing the page (or nothing) to done there. Every request is
    // answered, in order; one made while PagesWaitingLimit wait is answered nothing at once.
    void StartPageAt(std::string address, std::function<void(std::optional<std::string>)> done);
    static constexpr std::size_t PagesWaitingLimit = 8;

    // Builds the index of the profile's language on a thread of its own at the lowest priority,
    // once: what the window asks once its first page is shown, so that the first search finds the
    // index made. A search meanwhile waits for that build rather than making another.
    void Prepare(const LanguageProfile& profile);

    // The pages the folder holds: the file names ending in .htm or .html, sorted.
    static std::vector<std::string> PageNames(const std::string& folder);

    // Each page's name with what tells an edit: its size and modification time, links followed.
    struct PageStamp {
        std::string Name;
        std::uintmax_t Size = 0;
        std::int64_t Modified = 0;
        bool operator==(const PageStamp&) const = default;
    };
    static std::vector<PageStamp> PageStamps(const std::string& folder);

    // The index of the pages of folder, a folder of the profile's language: those pages that the
    // manual's rule lets the view show, the blocks most of them repeat left out. Null once
    // stopping is set.
    static std::unique_ptr<SearchIndex> IndexOf(const LanguageProfile& profile,
                                                const std::string& folder,
                                                const std::vector<PageStamp>& pages,
                                                const ManualFolders& manual,
                                                const std::atomic<bool>* stopping = nullptr);

  private:
    struct LanguageIndex {
        std::vector<PageStamp> Pages;
        std::unique_ptr<SearchIndex> Index;
    };
    struct Request {
        const LanguageProfile* Profile = nullptr;
        std::string Typed;
        std::function<void(const Page&)> Done;
    };
    // The index of the profile's language as the folder now is; null without an installed
    // manual, or when stopped.
    SearchIndex* Current(const LanguageProfile& profile);
    void Work();

    const std::string ProgramDir;
    // Held while an index is built or searched.
    std::mutex Lock;
    std::map<const LanguageProfile*, LanguageIndex> Indexes;
    // Held only to read or keep a page, so that Back to a kept page never waits for a build.
    std::mutex MadeLock;
    std::deque<Page> Made;
    std::atomic<bool> Stopping = false;

    std::mutex QueueLock;
    std::condition_variable Asked;
    std::optional<Request> Waiting;
    struct PageRequest {
        std::string Address;
        std::function<void(std::optional<std::string>)> Done;
    };
    std::deque<PageRequest> PagesWaiting;
    std::thread Worker;
    // The languages asked to Prepare, and the threads that build their indexes.
    std::vector<const LanguageProfile*> Prepared;
    std::vector<std::thread> Builders;
};
