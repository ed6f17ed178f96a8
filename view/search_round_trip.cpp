/*
 * Carries requests between the window's thread and the search, and reads the viewer's own
 * addresses. Start and PageAsked hand work to one shared ManualSearch, whose answers are posted
 * back through the window's event queue, while Followed only parses an address and needs no
 * searcher.
 */
#include "view/search_round_trip.h"

#include "common/file_names.h"
#include "search/manual_search.h"
#include "search/results_page.h"

SearchRoundTrip::SearchRoundTrip(wxWindow& window, const std::string& programDir)
    : Window(window), ProgramDir(programDir) {}

// Defined here because the header only declares ManualSearch, and unique_ptr needs the whole type
// to delete it.
SearchRoundTrip::~SearchRoundTrip() = default;

void SearchRoundTrip::PageShown(const LanguageProfile& profile) {
    Search().Prepare(profile);
}

ManualSearch& SearchRoundTrip::Search() {
    // Whichever of PageShown, Start and PageAsked comes first makes the searcher.
    if (Searcher == nullptr) {
        Searcher = std::make_unique<ManualSearch>(ProgramDir);
    }
    return *Searcher;
}

void SearchRoundTrip::Start(const LanguageProfile& profile, const wxString& typed,
                            std::function<void(const wxString& url)> shown) {
    Search().Start(profile, typed.utf8_string(),
                   [this, shown = std::move(shown)](const ManualSearch::Page& page) {
                       // The posted call holds its own copies of the callback and the address, so
                       // it does not depend on page lasting until it runs.
                       Window.CallAfter(
                           [shown, url = wxString::FromUTF8(page.Address)] { shown(url); });
                   });
}

void SearchRoundTrip::PageAsked(const wxString& url, EngineHandlers::PageAnswer answer) {
    const std::string address = url.utf8_string();
    if (std::optional<std::string> kept = Search().KeptPageAt(address)) {
        // Answered before PageAsked returns, unlike a page that has to be made.
        answer(std::move(kept));
        return;
    }
    Search().StartPageAt(address,
                         [this, answer = std::move(answer)](std::optional<std::string> page) {
                             Window.CallAfter([answer, page = std::move(page)] { answer(page); });
                         });
}

std::optional<SearchRoundTrip::Link> SearchRoundTrip::Followed(const wxString& url) const {
    const std::optional<SearchAddress> address = ParseSearchAddress(url.utf8_string());
    if (!address) {
        return std::nullopt;
    }
    if (address->What != SearchAddress::Kind::Open) {
        return Link{};
    }
    return Link{
        JoinPath(ProgramDir, std::string(address->Profile->InstalledFolder) + address->File),
        wxString::FromUTF8(address->Find)};
}

void SearchRoundTrip::End() {
    // A later call to Search would make a new searcher, so nothing may be asked after this.
    Searcher.reset();
}
