#include "display/browser_view.h"

#include "display/browser_engine.h"
#include "display/browser_url.h"

#include <wx/filefn.h>
#include <wx/sizer.h>

void TWebBrowser::CreateViewOnceDrawn() {
    Parent->Bind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
}

void TWebBrowser::ParentDrawn(wxPaintEvent& event) {
    event.Skip();
    Parent->Unbind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
    Parent->CallAfter([this] { CreateView(); });
}

void TWebBrowser::CreateView() {
    Engine = LoadEngineFactory()(Parent, [this](const wxString& url) { LoadCommitted(url); });
    Parent->GetSizer()->Add(Engine, 1, wxEXPAND);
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
void TWebBrowser::LoadCommitted(const wxString& url) {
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
    const wxString url = wxString::FromUTF8(BrowserUrlFor(address, wxGetCwd().utf8_string()));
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
