#pragma once

#include <wx/event.h>
#include <wx/webview.h>

#include "browsing/context_menu.h"
#include "browsing/error_page.h"
#include "browsing/page_process_watchdog.h"
#include "common/manual_files.h"
#include "search/results_page.h"

#include <chrono>
#include <cstdint>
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
    ReaderKey Key;
    EngineEdit Edit;
    wxString Label;
};

// The texts of the viewer's box for a page's alert, confirm and prompt, in the window's language.
struct DialogTexts {
    wxString Title;
    wxString Ok;
    wxString Cancel;
};

// A find's request: a new text (its matches counted and highlighted, the first one current), the
// next or previous match, or no find (the highlight cleared).
enum class FindStep { New, Next, Previous, Clear };

// What the engine reports, each called on the toolkit's thread.
struct EngineHandlers {
    // The manual's folders: the only ones whose files the engine opens (CheckManualFile).
    ManualFolders LocalFiles;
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
    // A page of the viewer's own scheme (SearchScheme) asked by the view's own page (never by a
    // frame, a script or a page's resource), to be made away from the toolkit's thread: answer,
    // called on the toolkit's thread, takes the page (UTF-8 HTML), or nothing when there is none.
    using PageAnswer = std::function<void(std::optional<std::string> page)>;
    std::function<void(const wxString& url, PageAnswer answer)> OwnPageAsked;
    // The page (UTF-8 HTML) shown in place of an address that cannot be shown, for the reason
    // given; nothing when the page shown stays as it is.
    std::function<std::optional<std::string>(const wxString& url, PageTrouble trouble)> ErrorPage;
    // The matches of a new find's text, counted.
    std::function<void(const wxString& text, int count)> FindCounted;
    // The engine's page process answered a probe.
    std::function<void()> Answered;
    // The page process ended (the engine starts another at the next load).
    std::function<void(PageProcessWatchdog::Ending why)> ProcessEnded;
    // A page process started and was named; the engine may start one for a new page without
    // ending the last.
    std::function<void()> ProcessStarted;
    // The same for the network process: it answered a probe, or was found in place of another.
    std::function<void()> NetworkAnswered;
    std::function<void()> NetworkStarted;
    // The context menu's items, over a link or not, with a selection or not.
    std::function<std::vector<MenuItem>(bool onLink, bool hasSelection)> MenuItems;
    // An item of the context menu that the engine does not carry out itself was chosen: the
    // reader's key it carries.
    std::function<void(ReaderKey key)> MenuChosen;
    // The texts of the box in which the viewer shows a page's alert, confirm or prompt.
    std::function<DialogTexts()> ScriptDialog;
};

// What the module offers: the engine's creation in parent, reporting to handlers for as long as
// it lives, and what needs the engine's own calls.
struct EngineEntry {
    // Each platform's engine sits in a file of its own (browser_engine_webkit, _windows). Create
    // gives the reader's keys and the mouse's back and forward buttons to the handlers before the
    // engine sees them (WebKitGTK keeps some to itself), turns window.open into a new-window
    // request without a new view, puts the viewer's own pages and context menu in place of the
    // engine's, serves the viewer's own scheme from memory, and asks the handlers before every
    // navigation of the view or of a frame, whoever started it, starting none they refuse.
    wxWebView* (*Create)(wxWindow* parent, const EngineHandlers& handlers);
    // Gives the keyboard focus to the page itself, so that its keys scroll it at once.
    void (*FocusPage)(wxWebView& view);
    // Draws the current match of a find so that it stands out from the other matches.
    void (*StandOutCurrentMatch)(wxWebView& view, bool standOut);
    // Finds text in the page without waiting: a new text's count comes to FindCounted.
    void (*Find)(wxWebView& view, const wxString& text, FindStep step);
    // Sends the page process a message it must answer (Answered), without waiting.
    void (*Probe)(wxWebView& view);
    // Ends the page process (ProcessEnded follows).
    void (*EndProcess)(wxWebView& view);
    // The CPU time the page process has used, and its resident memory in bytes, where they can be
    // read; the first is the cheaper read.
    std::optional<std::chrono::nanoseconds> (*PageProcessCpu)(wxWebView& view);
    std::optional<std::uint64_t> (*PageProcessMemory)(wxWebView& view);
    // The same for the network process, which every page shares; the four are null where the
    // engine has none.
    std::optional<std::chrono::nanoseconds> (*NetworkProcessCpu)(wxWebView& view);
    std::optional<std::uint64_t> (*NetworkProcessMemory)(wxWebView& view);
    // Sends the network process a request it must answer (NetworkAnswered), without waiting.
    void (*ProbeNetwork)(wxWebView& view);
    // Ends the network process, answering or not; the engine starts another for the next load.
    void (*EndNetworkProcess)(wxWebView& view);
    // Ends every process of the engine, stopped or not: once the view is gone, at close.
    void (*EndEveryProcess)();
    // Shows a page of the viewer's own (UTF-8 HTML) in place of url, as its history entry.
    void (*ShowInPlaceOf)(wxWebView& view, const std::string& html, const wxString& url);
    // Opens the print dialog without waiting for it; it goes with the window.
    void (*Print)(wxWebView& view);
    // Closes a box a page's alert, confirm or prompt has open, as Cancel, so that the page lets
    // the next load go; called before each load the viewer asks for.
    void (*CloseDialogs)(wxWebView& view);
};

extern "C" const EngineEntry SorvHelpEngine;

// The entry, from the module next to the program or in its installed folder. Throws
// std::runtime_error when neither loads.
const EngineEntry& LoadEngine();
