#include "display/browser_engine.h"

extern "C" wxWebView* SorvHelpCreateEngine(wxWindow* parent, std::function<void()> loadEnded) {
    wxWebView* engine = wxWebView::New(parent, wxID_ANY, wxString());
    auto ended = [loadEnded](wxWebViewEvent& event) {
        event.Skip();
        loadEnded();
    };
    engine->Bind(wxEVT_WEBVIEW_NAVIGATED, ended);
    engine->Bind(wxEVT_WEBVIEW_ERROR, ended);
    return engine;
}
