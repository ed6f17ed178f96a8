#include "display/browser_view.h"

#include "display/browser_url.h"
#include "display/new_window_place.h"
#include "display/reader_keys.h"
#include "shell/help_window.h"

#include "common/file_access.h"
#include <wx/utils.h>

wxDEFINE_EVENT(EVT_READER_BACK, wxCommandEvent);
wxDEFINE_EVENT(EVT_READER_FORWARD, wxCommandEvent);

TWebBrowser::TWebBrowser(wxWindow* parent)
    : Engine(wxWebView::New(parent, wxID_ANY, wxString())), Finder(new TFindBar(parent, Engine)) {
    Engine->Bind(wxEVT_MOUSEWHEEL, &TWebBrowser::WheelTurned, this);
    Engine->Bind(wxEVT_WEBVIEW_NEWWINDOW, &TWebBrowser::NewWindowAsked, this);
    Engine->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent&) { Finder->PageLoaded(); });
    TakeInputBeforeEngine();
}

void TWebBrowser::Navigate(const std::string& address) {
    const std::string url = BrowserUrlFor(EngineLoadableAddress(address), CurrentFolder);
    Engine->LoadURL(wxString::FromUTF8(url));
}

void TWebBrowser::GoBack() {
    Engine->GoBack();
}

void TWebBrowser::GoForward() {
    Engine->GoForward();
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
        Engine->Print();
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
    Engine->SetZoomFactor(static_cast<float>(percent) / 100.0f);
}

void TWebBrowser::WheelTurned(wxMouseEvent& event) {
    if (!event.ControlDown() || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        event.Skip();
        return;
    }
    SetZoom(event.GetWheelRotation() > 0 ? ZoomedIn(ZoomPercent) : ZoomedOut(ZoomPercent));
}

void TWebBrowser::NewWindowAsked(wxWebViewEvent& event) {
    const wxString url = event.GetURL();
    switch (PlaceForNewWindow(url.utf8_string(), HelpForm->ProgramDir, CurrentFolder)) {
    case NewWindowPlace::View:
        Engine->LoadURL(url);
        break;
    case NewWindowPlace::Desktop:
        wxLaunchDefaultBrowser(url);
        break;
    case NewWindowPlace::Nowhere:
        break;
    }
}

void TWebBrowser::AskHistory(wxEventType type) {
    wxCommandEvent asked(type, Engine->GetId());
    asked.SetEventObject(Engine);
    Engine->ProcessWindowEvent(asked);
}
