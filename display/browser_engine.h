#pragma once

#include <wx/event.h>
#include <wx/webview.h>

#include <functional>
#include <optional>
#include <string>

// The one place that uses the web view library's own symbols (its factory and event types) and
// the engine's native calls; the rest of the program reaches the engine through wxWebView's
// virtual functions. On Linux this is a module that the viewer loads only when it creates the
// view, so that the hundred libraries of the engine are not loaded before the window is on the
// screen.

// What the engine reports, each called on the toolkit's thread.
struct EngineHandlers {
    // A load was committed, or failed, with its address.
    std::function<void(const wxString& url)> LoadSettled;
    // A page has loaded whole.
    std::function<void()> PageLoaded;
    // A link or script asked for a new window on this address.
    std::function<void(const wxString& url)> NewWindowAsked;
    // A key pressed in the engine, offered before the engine sees it; true when it was taken.
    std::function<bool(const wxKeyEvent& key)> KeyPressed;
    // The mouse's back (false) or forward (true) button, which the engine would keep.
    std::function<void(bool forward)> HistoryButton;
    // Asked before every navigation of the view or of a frame in it, whoever started it; a load
    // it answers false to is not started.
    std::function<bool(const wxString& url)> MayLoad;
    // A page of the viewer's own scheme, made in memory (UTF-8 HTML); nothing when there is none.
    std::function<std::optional<std::string>(const wxString& url)> OwnPageAsked;
    // Asked before the engine goes to an address; true when the viewer took it instead.
    std::function<bool(const wxString& url)> NavigationAsked;
};

// The scheme whose pages OwnPageAsked makes.
inline constexpr char OwnScheme[] = "sorvhelp-search";

// Creates the engine in parent, reporting to handlers for as long as it lives.
using EngineFactory = wxWebView* (*)(wxWindow* parent, const EngineHandlers& handlers);

extern "C" wxWebView* SorvHelpCreateEngine(wxWindow* parent, const EngineHandlers& handlers);

// The factory, from the module next to the program or in its installed folder. Throws
// std::runtime_error when neither loads.
EngineFactory LoadEngineFactory();
