/*
 * Drives the web view for the reader: it creates the engine after the window's first paint and
 * turns keys, links, searches and page addresses into calls on it. Those calls pass through one
 * queue, Waiting, which runs in order and only while the engine exists and no load is being waited
 * for. A load started by Navigate or LoadOwnPage starts the timer, and LoadSettled or the time
 * limit ends the wait. Displays numbers what the reader asked to see, so that a search finishing
 * late does not replace a newer page.
 */
#include "display/browser_view.h"

#include "common/file_access.h"
#include "common/file_names.h"
#include "display/browser_engine.h"
#include "display/browser_url.h"
#include "display/new_window_place.h"
#include "display/reader_keys.h"
#include "search/manual_search.h"
#include "search/results_page.h"

#include <wx/sizer.h>
#include <wx/utils.h>

wxDEFINE_EVENT(EVT_READER_BACK, wxCommandEvent);
wxDEFINE_EVENT(EVT_READER_FORWARD, wxCommandEvent);

TWebBrowser::TWebBrowser(wxWindow* parent, const std::string& programDir)
    : Parent(parent), ProgramDir(programDir), Finder(new TFindBar(parent, *this)) {
    // The parent must have its sizer by now. CreateView later inserts the engine at index 0, ahead
    // of the bar.
    Parent->GetSizer()->Add(Finder, 0, wxEXPAND);
    Finder->SearchAll = [this](const wxString& typed) { SearchAllPages(typed); };
    // A search still building must end before the window it reports to.
    Parent->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events of child windows travel up to the parent too, and must not end the
        // search.
        if (event.GetEventObject() == Parent) {
            Searcher.reset();
        }
    });
}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::CreateViewOnceDrawn() {
    Parent->Bind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
}

void TWebBrowser::ParentDrawn(wxPaintEvent& event) {
    event.Skip();
    // One paint is enough: unbound here, or each repaint would create another engine. CallAfter
    // lets the paint finish first.
    Parent->Unbind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
    Parent->CallAfter([this] { CreateView(); });
}

void TWebBrowser::CreateView() {
    EngineHandlers handlers;
    handlers.LoadSettled = [this](const wxString& url) { LoadSettled(url); };
    handlers.PageLoaded = [this] { PageLoaded(); };
    handlers.OwnPageAsked = [this](const wxString& url) { return OwnPageAsked(url); };
    handlers.NavigationAsked = [this](const wxString& url) { return NavigationAsked(url); };
    handlers.NewWindowAsked = [this](const wxString& url) { NewWindowAsked(url); };
    handlers.KeyPressed = [this](const wxKeyEvent& key) { return TakeReaderKey(key); };
    handlers.HistoryButton = [this](bool forward) {
        AskHistory(forward ? EVT_READER_FORWARD : EVT_READER_BACK);
    };
    handlers.MayLoad = [this](const wxString& url) {
        return ViewMayLoad(url.utf8_string(), ProgramDir, CurrentFolder);
    };
    Engine = LoadEngineFactory()(Parent, handlers);
    Engine->Bind(wxEVT_MOUSEWHEEL, &TWebBrowser::WheelTurned, this);
    Parent->GetSizer()->Insert(0, Engine, 1, wxEXPAND);
    Parent->Layout();
    Engine->SetFocus();
    // Pages asked for before the engine existed start now.
    RunWaiting();
}

// The call joins the end of the queue even when the engine is free, which keeps the order of
// requests. It may run before this returns, or much later, so it must own what it captures.
void TWebBrowser::WhenReady(std::function<void(wxWebView&)> call) {
    Waiting.push_back(std::move(call));
    RunWaiting();
}

// The engine's handlers must not start another load, so the waiting calls run after them. A commit
// reported after the next load was asked for is the previous load's, and is told apart by its
// address, anchors aside.
void TWebBrowser::LoadSettled(const wxString& url) {
    if (IsRunning() && url.BeforeFirst('#') == Loading.BeforeFirst('#')) {
        Stop();
        Parent->CallAfter([this] { RunWaiting(); });
    }
}

// The timer ran out without a matching report. The queue moves on, so a load that is never
// reported cannot hold it up for good.
void TWebBrowser::Notify() {
    RunWaiting();
}

void TWebBrowser::RunWaiting() {
    // Tested again after each call, since a call that starts a load also starts the timer, and the
    // rest must then wait.
    while (Engine != nullptr && !IsRunning() && !Waiting.empty()) {
        const auto call = std::move(Waiting.front());
        // Taken off before it runs, so a call that comes back into the queue does not meet itself
        // again.
        Waiting.pop_front();
        call(*Engine);
    }
}

void TWebBrowser::Navigate(const std::string& address) {
    const std::string loadable = BrowserUrlFor(EngineLoadableAddress(address), CurrentFolder);
    // Counted before the check below, so even a refused page makes a search still under way out of
    // date.
    ++Displays;
    // Refused here rather than by the engine, so that no later call waits on a load never started.
    if (!ViewMayLoad(loadable, ProgramDir, CurrentFolder)) {
        return;
    }
    const wxString url = wxString::FromUTF8(loadable);
    WhenReady([this, url](wxWebView& engine) {
        Loading = url;
        // The wait begins before LoadURL, so that a report arriving during that call already finds
        // it running.
        StartOnce(LoadStartLimit);
        engine.LoadURL(url);
    });
}

void TWebBrowser::GoBack() {
    // Going through the history is a display as well: a search result that comes later is dropped.
    ++Displays;
    WhenReady([](wxWebView& engine) { engine.GoBack(); });
}

void TWebBrowser::GoForward() {
    ++Displays;
    WhenReady([](wxWebView& engine) { engine.GoForward(); });
}

// True tells the engine's side that the key was taken. Every key ReaderKeyFor knows counts as
// taken, even if its call has to wait in the queue.
bool TWebBrowser::TakeReaderKey(const wxKeyEvent& key) {
    switch (ReaderKeyFor(key, Finder->IsOpen())) {
    case ReaderKey::None:
        return false;
    case ReaderKey::Find:
        Finder->Open();
        break;
    case ReaderKey::FindNext:
        Finder->FindNext();
        break;
    case ReaderKey::FindPrevious:
        Finder->FindPrevious();
        break;
    case ReaderKey::SearchAllPages:
        Finder->Open();
        Finder->SearchAllPages();
        break;
    case ReaderKey::CloseFind:
        Finder->Close();
        break;
    case ReaderKey::ZoomIn:
        SetZoom(ZoomedIn(ZoomPercent));
        break;
    case ReaderKey::ZoomOut:
        SetZoom(ZoomedOut(ZoomPercent));
        break;
    case ReaderKey::ZoomReset:
        SetZoom(DefaultZoom);
        break;
    case ReaderKey::Print:
        WhenReady([](wxWebView& engine) { engine.Print(); });
        break;
    case ReaderKey::Back:
        AskHistory(EVT_READER_BACK);
        break;
    case ReaderKey::Forward:
        AskHistory(EVT_READER_FORWARD);
        break;
    }
    return true;
}

void TWebBrowser::ShowLanguage(const LanguageProfile& profile) {
    // Only the address is kept, so the profile must outlive this object. SearchAllPages reads
    // through it, so a language must be shown before the first search.
    Language = &profile;
    Finder->ShowLanguage(profile);
}

ManualSearch& TWebBrowser::Search() {
    if (Searcher == nullptr) {
        Searcher = std::make_unique<ManualSearch>(ProgramDir);
    }
    return *Searcher;
}

// The index is built on the search's own thread; only the finished page's address comes back.
void TWebBrowser::SearchAllPages(const wxString& typed) {
    if (typed.empty()) {
        return;
    }
    // If this search gets number 5 and the reader then opens a page, Displays becomes 6, and the
    // result, still holding 5, is not loaded.
    const unsigned asked = ++Displays;
    Search().Start(*Language, typed.utf8_string(), [this, asked](const ManualSearch::Page& page) {
        Parent->CallAfter([this, asked, url = wxString::FromUTF8(page.Address)] {
            if (asked == Displays) {
                LoadOwnPage(url);
            }
        });
    });
}

// Displays is not raised here, since SearchAllPages counted this display when the search began.
void TWebBrowser::LoadOwnPage(const wxString& url) {
    WhenReady([this, url](wxWebView& engine) {
        Loading = url;
        StartOnce(LoadStartLimit);
        engine.LoadURL(url);
    });
}

std::optional<std::string> TWebBrowser::OwnPageAsked(const wxString& url) {
    return Search().PageAt(url.utf8_string());
}

// A result's link opens its page of the installed manual as any page is shown, then finds the
// matched word in it.
bool TWebBrowser::NavigationAsked(const wxString& url) {
    const std::optional<SearchAddress> address = ParseSearchAddress(url.utf8_string());
    if (!address) {
        // A link followed in a page is a display too.
        ++Displays;
        return false;
    }
    // Other search addresses are left to the engine, which gets their pages through OwnPageAsked.
    if (address->What != SearchAddress::Kind::Open) {
        return false;
    }
    const std::string page =
        JoinPath(ProgramDir, std::string(address->Profile->InstalledFolder) + address->File);
    const wxString find = wxString::FromUTF8(address->Find);
    // The engine is still asking about the link at this point, so the page is opened only after it
    // has its answer.
    Parent->CallAfter([this, page, find] {
        // A link without a word clears one left from an earlier link, so the page does not open
        // with an old search.
        FindOnLoad = find.empty() ? std::nullopt : std::optional<wxString>(find);
        Navigate(page);
    });
    return true;
}

void TWebBrowser::PageLoaded() {
    if (FindOnLoad) {
        Finder->OpenOn(*FindOnLoad);
        // The word serves one page only; later loads take the other branch.
        FindOnLoad.reset();
    } else {
        Finder->PageLoaded();
    }
}

// The engine keeps its zoom level from page to page, so one setting lasts for the run.
void TWebBrowser::SetZoom(int percent) {
    // Changed at once, though the engine may be told later, so quick repeated steps each build on
    // the last one.
    ZoomPercent = percent;
    WhenReady([percent](wxWebView& engine) {
        engine.SetZoomFactor(static_cast<float>(percent) / 100.0f);
    });
}

void TWebBrowser::WheelTurned(wxMouseEvent& event) {
    // Without Ctrl, or on a sideways wheel, the event goes on and scrolls the page.
    if (!event.ControlDown() || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        event.Skip();
        return;
    }
    SetZoom(event.GetWheelRotation() > 0 ? ZoomedIn(ZoomPercent) : ZoomedOut(ZoomPercent));
}

void TWebBrowser::NewWindowAsked(const wxString& url) {
    switch (PlaceForNewWindow(url.utf8_string(), ProgramDir, CurrentFolder)) {
    case NewWindowPlace::View:
        WhenReady([url](wxWebView& engine) { engine.LoadURL(url); });
        break;
    case NewWindowPlace::Desktop:
        wxLaunchDefaultBrowser(url);
        break;
    case NewWindowPlace::Nowhere:
        break;
    }
}

// The view does not move by itself here: the event is sent in the parent's name, and its handlers
// run before this returns.
void TWebBrowser::AskHistory(wxEventType type) {
    wxCommandEvent asked(type, Parent->GetId());
    asked.SetEventObject(Parent);
    Parent->ProcessWindowEvent(asked);
}
