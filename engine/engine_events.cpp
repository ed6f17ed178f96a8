#include "engine/engine_events.h"

void BindEngineEvents(wxWebView& engine, const EngineHandlers& handlers) {
    auto settled = [settled = handlers.LoadSettled](wxWebViewEvent& event) {
        event.Skip();
        settled(event.GetURL());
    };
    engine.Bind(wxEVT_WEBVIEW_NAVIGATED, settled);
    engine.Bind(wxEVT_WEBVIEW_ERROR, settled);
    engine.Bind(wxEVT_WEBVIEW_LOADED, [loaded = handlers.PageLoaded](wxWebViewEvent& event) {
        event.Skip();
        loaded();
    });
    engine.Bind(wxEVT_WEBVIEW_NEWWINDOW, [asked = handlers.NewWindowAsked](wxWebViewEvent& event) {
        asked(event.GetURL());
    });
    engine.Bind(wxEVT_WEBVIEW_NAVIGATING,
                [followed = handlers.LinkFollowed](wxWebViewEvent& event) {
                    if (followed(event.GetURL())) {
                        event.Skip();
                    } else {
                        event.Veto();
                    }
                });
}
