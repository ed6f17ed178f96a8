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
    Engine = LoadEngineFactory()(Parent, [this] { LoadEnded(); });
    Parent->GetSizer()->Add(Engine, 1, wxEXPAND);
    Parent->Layout();
    Engine->SetFocus();
    RunWaiting();
}

void TWebBrowser::WhenReady(std::function<void(wxWebView&)> call) {
    Waiting.push_back(std::move(call));
    RunWaiting();
}

// The engine's handlers must not start another load, so the waiting calls run after them.
void TWebBrowser::LoadEnded() {
    if (IsRunning()) {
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
