#include "display/browser_view.h"

#include "common/file_access.h"
#include "display/browser_engine.h"
#include "display/browser_url.h"
#include "display/new_window_place.h"
#include "display/reader_keys.h"

#include <wx/sizer.h>
#include <wx/utils.h>

wxDEFINE_EVENT(EVT_READER_BACK, wxCommandEvent);
wxDEFINE_EVENT(EVT_READER_FORWARD, wxCommandEvent);

TWebBrowser::TWebBrowser(wxWindow* parent, const std::string& programDir)
    : Parent(parent), ProgramDir(programDir), Finder(new TFindBar(parent, *this)) {
    Parent->GetSizer()->Add(Finder, 0, wxEXPAND);
}

void TWebBrowser::CreateViewOnceDrawn() {
    Parent->Bind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
}

void TWebBrowser::ParentDrawn(wxPaintEvent& event) {
    event.Skip();
    Parent->Unbind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
    Parent->CallAfter([this] { CreateView(); });
}

void TWebBrowser::CreateView() {
    EngineHandlers handlers;
    handlers.LoadSettled = [this](const wxString& url) { LoadSettled(url); };
    handlers.PageLoaded = [this] { Finder->PageLoaded(); };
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
    RunWaiting();
}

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

void TWebBrowser::Notify() {
    RunWaiting();
}

void TWebBrowser::RunWaiting() {
    while (Engine != nullptr && !IsRunning() && !Waiting.empty()) {
        const auto call = std::move(Waiting.front());
        Waiting.pop_front();
        call(*Engine);
    }
}

void TWebBrowser::Navigate(const std::string& address) {
    const std::string loadable = BrowserUrlFor(EngineLoadableAddress(address), CurrentFolder);
    // Refused here rather than by the engine, so that no later call waits on a load never started.
    if (!ViewMayLoad(loadable, ProgramDir, CurrentFolder)) {
        return;
    }
    const wxString url = wxString::FromUTF8(loadable);
    WhenReady([this, url](wxWebView& engine) {
        Loading = url;
        StartOnce(LoadStartLimit);
        engine.LoadURL(url);
    });
}

void TWebBrowser::GoBack() {
    WhenReady([](wxWebView& engine) { engine.GoBack(); });
}

void TWebBrowser::GoForward() {
    WhenReady([](wxWebView& engine) { engine.GoForward(); });
}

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
    Finder->ShowLanguage(profile);
}

// The engine keeps its zoom level from page to page, so one setting lasts for the run.
void TWebBrowser::SetZoom(int percent) {
    ZoomPercent = percent;
    WhenReady([percent](wxWebView& engine) {
        engine.SetZoomFactor(static_cast<float>(percent) / 100.0f);
    });
}

void TWebBrowser::WheelTurned(wxMouseEvent& event) {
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

void TWebBrowser::AskHistory(wxEventType type) {
    wxCommandEvent asked(type, Parent->GetId());
    asked.SetEventObject(Parent);
    Parent->ProcessWindowEvent(asked);
}
