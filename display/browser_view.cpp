#include "display/browser_view.h"

#include "display/browser_url.h"

#include <wx/filefn.h>
#include <wx/sizer.h>

#include <utility>

void TWebBrowser::CreateViewOnceDrawn() {
    Parent->Bind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
}

void TWebBrowser::ParentDrawn(wxPaintEvent& event) {
    event.Skip();
    Parent->Unbind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
    Parent->CallAfter([this] { CreateView(); });
}

void TWebBrowser::CreateView() {
    Engine = wxWebView::New(Parent, wxID_ANY, wxString());
    Parent->GetSizer()->Add(Engine, 1, wxEXPAND);
    Parent->Layout();
    Engine->SetFocus();
    for (const auto& call : std::exchange(Waiting, {})) {
        call(*Engine);
    }
}

void TWebBrowser::WhenCreated(std::function<void(wxWebView&)> call) {
    if (Engine != nullptr) {
        call(*Engine);
    } else {
        Waiting.push_back(std::move(call));
    }
}

void TWebBrowser::Navigate(const std::string& address) {
    const wxString url = wxString::FromUTF8(BrowserUrlFor(address, wxGetCwd().utf8_string()));
    WhenCreated([url](wxWebView& engine) { engine.LoadURL(url); });
}

void TWebBrowser::GoBack() {
    WhenCreated([](wxWebView& engine) { engine.GoBack(); });
}

void TWebBrowser::GoForward() {
    WhenCreated([](wxWebView& engine) { engine.GoForward(); });
}
