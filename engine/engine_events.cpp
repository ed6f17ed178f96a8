/*
 * Connects the web view's events to the viewer's callbacks. Addresses first pass through
 * ViewerAddress, so callbacks see the viewer's form of them. Each lambda holds its own copy of its
 * callback, so none refers back to the handlers argument after binding.
 */
#include "engine/engine_events.h"

#include "common/manual_files.h"

namespace {

// The view's addresses as the rest of the viewer knows them: a local file by its file: address.
wxString ViewerAddress(const wxString& url) {
    return wxString::FromUTF8(ViewerFileAddress(url.utf8_string()));
}

} // namespace

void BindEngineEvents(wxWebView& engine, const EngineHandlers& handlers) {
    auto settled = [settled = handlers.LoadSettled](wxWebViewEvent& event) {
        event.Skip();
        settled(ViewerAddress(event.GetURL()));
    };
    engine.Bind(wxEVT_WEBVIEW_NAVIGATED, settled);
    engine.Bind(wxEVT_WEBVIEW_ERROR, settled);
    engine.Bind(wxEVT_WEBVIEW_LOADED, [loaded = handlers.PageLoaded](wxWebViewEvent& event) {
        event.Skip();
        loaded();
    });
    engine.Bind(wxEVT_WEBVIEW_NEWWINDOW, [asked = handlers.NewWindowAsked](wxWebViewEvent& event) {
        asked(ViewerAddress(event.GetURL()));
    });
    engine.Bind(wxEVT_WEBVIEW_NAVIGATING,
                [followed = handlers.LinkFollowed](wxWebViewEvent& event) {
                    // The callback's answer decides: true skips the event so that the load goes
                    // on, false vetoes it.
                    if (followed(ViewerAddress(event.GetURL()))) {
                        event.Skip();
                    } else {
                        event.Veto();
                    }
                });
}
