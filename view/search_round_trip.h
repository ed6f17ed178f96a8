#pragma once

// Searching every page is a round trip: view, search, view, engine, view, search. The page is
// asked for twice because the results page must be an entry of the view's history (Back from a
// result returns to it) while its index is built off the window's thread: the search makes the
// page and hands back only its address (Start); the view loads that address as it loads any page,
// and the engine, serving the viewer's own scheme, then asks for the page at it (PageAsked). That
// second request is served from the copy the search kept, or, when Back, Next or a reload comes
// to the address later, the page is made again on the search's thread.

#include "display/language_profiles.h"
#include "engine/browser_engine.h"

#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ManualSearch;

class SearchRoundTrip {
  public:
    // Answers come on the toolkit's thread through window, which outlives the round trip.
    SearchRoundTrip(wxWindow& window, const std::string& programDir);
    ~SearchRoundTrip();

    // Searches the typed words in the profile's language; shown gets the results page's address.
    void Start(const LanguageProfile& profile, const wxString& typed,
               std::function<void(const wxString& url)> shown);
    // The engine asks for the page at an address of the viewer's scheme. A page kept is served at
    // once; any other is made on the search's thread, so that no page of any asker builds an
    // index on the window's.
    void PageAsked(const wxString& url, EngineHandlers::PageAnswer answer);

    // A link followed to an address of the viewer's scheme: a results page, which the view loads
    // as it stands (Page empty), or a result's page of the installed manual, to be shown with the
    // find bar on Find.
    struct Link {
        std::string Page;
        wxString Find;
    };
    // Nothing when url is not the viewer's own.
    std::optional<Link> Followed(const wxString& url) const;

    // A page in the profile's language is shown: its index is made in the background, once, for
    // the first search.
    void PageShown(const LanguageProfile& profile);

    // Ends a search still building, before the window it reports to.
    void End();

  private:
    ManualSearch& Search();

    wxWindow& Window;
    const std::string& ProgramDir;
    // Made at the first search: it waits for a build under way.
    std::unique_ptr<ManualSearch> Searcher;
};
