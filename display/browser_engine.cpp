#include "display/browser_engine.h"

extern "C" wxWebView* SorvHelpCreateEngine(wxWindow* parent,
                                           std::function<void(const wxString&)> loadEnded) {
    wxWebView* engine = wxWebView::New(parent, wxID_ANY, wxString());
    auto ended = [loadEnded](wxWebViewEvent& event) {
        event.Skip();
        loadEnded(event.GetURL());
    };
    engine->Bind(wxEVT_WEBVIEW_NAVIGATED, ended);
    return engine;
}
