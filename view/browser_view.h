#pragma once

#include "browsing/context_menu.h"
#include "browsing/page_process_watchdog.h"
#include "browsing/zoom_steps.h"
#include "display/language_profiles.h"
#include "engine/browser_engine.h"
#include "view/find_bar.h"
#include "view/load_queue.h"
#include "view/reader_keys.h"
#include "view/search_round_trip.h"

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/webview.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Sent up from the view when the reader asks for Back or Next with a key or a mouse button, so
// that the window answers them with its toolbar's own handlers.
wxDECLARE_EVENT(EVT_READER_BACK, wxCommandEvent);
wxDECLARE_EVENT(EVT_READER_FORWARD, wxCommandEvent);
// Sent up when the reader follows the link to the contents on one of the viewer's own pages.
wxDECLARE_EVENT(EVT_READER_CONTENTS, wxCommandEvent);

struct EngineEntry;

// The embedded browser view, with the operations the program uses of it, and what a reader does
// in it: find, zoom, print, and links that ask for a new window. The engine takes longer to start
// than a window takes to appear, so it is created only when asked; what is asked of the view
// before then is kept and carried out once it exists, in the order asked (LoadQueue).
//
// Calls made while a load starts wait until it is committed or has failed, or for at most
// LoadStartLimit (a load to an anchor of the same document reports neither). The limit is well
// above what a load takes to commit on a loaded machine, where a shorter one let the next load
// drop the one still starting. The view ends with its parent: once the parent is being
// destroyed, nothing waiting runs, the limit's timer is stopped, and the engine is not touched.
// Its owner destroys the parent's children before it destroys the view.
class TWebBrowser : private wxTimer, public TFindTarget {
  public:
    // The view will fill parent, which has a sizer, above the find bar, made a child of parent
    // now. programDir is the host's program folder, whose manual pages open in the view.
    TWebBrowser(wxWindow* parent, const std::string& programDir);
    ~TWebBrowser() override;

    // Creates the view once the parent has first been drawn, when the loop is next idle, so that
    // the window is on the screen with its other controls drawn first.
    void CreateViewOnceDrawn();
    // Creates the engine, gives the page the keyboard focus and carries out what waited for it.
    void CreateView();
    // Gives the keyboard focus to the page, so that its keys scroll it at once; nothing before
    // the engine exists (it takes the focus when created).
    void FocusPage() override;
    // Draws the find's current match apart from the other matches, or as the page would.
    void StandOutCurrentMatch(bool standOut) override;
    // The engine; null until CreateView.
    wxWebView* View() const override { return Engine; }
    // Finds in the page without waiting; nothing before the engine exists.
    void Find(const wxString& text, FindStep step) override;
    // Runs call on the engine now, or once it exists and has started the loads asked before.
    // Calls use wxWebView's virtual functions; what needs the web view library's own symbols
    // (its event types) belongs in the engine's platform files.
    void WhenReady(std::function<void(wxWebView&)> call);

    // Sends the view to a page address: a local path or a web address, with an anchor suffix.
    void Navigate(const std::string& address);
    // Walk the view's own history; with nothing to go to, the engine does nothing.
    void GoBack();
    void GoForward();

    // Carries out a reader's key; false when the key means nothing to the reader.
    bool TakeReaderKey(const wxKeyEvent& key);
    // Sends Back (EVT_READER_BACK), Next (EVT_READER_FORWARD) or Contents (EVT_READER_CONTENTS)
    // up to the window.
    void AskWindow(wxEventType type);
    // The language of the last page display, for the find bar's texts, the context menu and the
    // viewer's own pages.
    void ShowLanguage(const LanguageProfile& profile);

    // The watch on the engine's page process, called at every tick of the window's timer and
    // whenever the engine reports: a probe sent, or the process ended when it stopped answering
    // or grew past its limit.
    void WatchEngine();

    // Searches every page of the installed manual in the background and shows the results page,
    // one of the viewer's own pages, as a new entry of the view's history, unless another page
    // display was asked for meanwhile (SearchRoundTrip).
    void SearchAllPages(const wxString& typed);

    static constexpr int LoadStartLimit = 1000; // milliseconds

  private:
    void ParentDrawn(wxPaintEvent& event);
    void LoadSettled(const wxString& url);
    void Notify() override;
    void ParentDestroyed(wxWindowDestroyEvent& event);
    void SetZoom(int percent);
    void WheelTurned(wxMouseEvent& event);
    void NewWindowAsked(const wxString& url);
    bool LinkFollowed(const wxString& url);
    void Carry(ReaderKey key);
    // Loads an address the view may load, as it stands, or shows html in its place, and gives the
    // page the focus.
    void Load(const wxString& url, std::optional<std::string> html = std::nullopt);
    // A page display was asked of the engine (url empty for Back and Next): the watch probes it
    // now.
    void EngineAsked(const std::string& url);
    void ProcessEnded(PageProcessWatchdog::Ending why);
    void PageLoaded();

    wxWindow* Parent;
    const std::string& ProgramDir;
    const EngineEntry* Entry = nullptr;
    wxWebView* Engine = nullptr;
    TFindBar* Finder;
    const LanguageProfile* Profile = &FrenchProfile;
    LoadQueue<wxWebView> Queue;
    int ZoomPercent = DefaultZoom;
    // A Tab that leaves the page moves the focus out of it, and the engine then hands the same
    // key press back to the window, which would move the focus a second time: the press the page
    // had, told by its time, is taken when it comes back.
    long PageTabTime = 0;
    SearchRoundTrip Results;
    // Page displays asked so far, by a command, the toolbar, the history or a link: results that
    // come back after another display was asked are not shown over it.
    unsigned Displays = 0;
    // What the find bar looks for once the result being opened has loaded.
    std::optional<wxString> FindOnLoad;
    PageProcessWatchdog Watchdog;
};
