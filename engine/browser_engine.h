#pragma once

#include <wx/event.h>
#include <wx/webview.h>

#include "reader/reader_menu.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The one place that uses the web view library's own symbols (its factory and event types) and
// the engine's native calls; the rest of the program reaches the engine through wxWebView's
// virtual functions. On Linux this is a module that the viewer loads only when it creates the
// view, so that the hundred libraries of the engine are not loaded before the window is on the
// screen.

// An item of the view's context menu; an empty label stands for a separator.
struct MenuItem {
    MenuCommand Command;
    wxString Label;
};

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
    // Asked before the view goes to an address, a link's or the viewer's own; false when the
    // view must not go there (the viewer may have taken the address itself).
    std::function<bool(const wxString& url)> LinkFollowed;
    // Asked before every navigation of the view or of a frame in it, whoever started it; a load
    // it answers false to is not started.
    std::function<bool(const wxString& url)> MayLoad;
    // A page of the viewer's own scheme, made in memory (UTF-8 HTML); nothing when there is none.
    std::function<std::optional<std::string>(const wxString& url)> OwnPageAsked;
    // The page (UTF-8 HTML) shown in place of an address that cannot be shown; nothing when the
    // page shown stays as it is.
    std::function<std::optional<std::string>(const wxString& url)> ErrorPage;
    // The context menu's items, over a link or not, with a selection or not.
    std::function<std::vector<MenuItem>(bool onLink, bool hasSelection)> MenuItems;
    // An item of the context menu that the engine does not carry out itself was chosen.
    std::function<void(MenuCommand command)> MenuChosen;
};

// The scheme whose pages OwnPageAsked makes.
inline constexpr char OwnScheme[] = "sorvhelp-search";

// What the module offers: the engine's creation in parent, reporting to handlers for as long as
// it lives, and what needs the engine's own calls.
struct EngineEntry {
    wxWebView* (*Create)(wxWindow* parent, const EngineHandlers& handlers);
    // Gives the keyboard focus to the page itself, so that its keys scroll it at once.
    void (*FocusPage)(wxWebView& view);
    // Draws the current match of a find so that it stands out from the other matches.
    void (*StandOutCurrentMatch)(wxWebView& view, bool standOut);
};

extern "C" const EngineEntry SorvHelpEngine;

// The entry, from the module next to the program or in its installed folder. Throws
// std::runtime_error when neither loads.
const EngineEntry& LoadEngine();
