#pragma once

#include "display/find_bar.h"
#include "display/page_address.h"
#include "display/zoom_steps.h"

#include <wx/event.h>
#include <wx/webview.h>
#include <wx/window.h>

#include <string>

// Sent up from the view when the reader asks for Back or Next with a key or a mouse button, so
// that the window answers them with its toolbar's own handlers.
wxDECLARE_EVENT(EVT_READER_BACK, wxCommandEvent);
wxDECLARE_EVENT(EVT_READER_FORWARD, wxCommandEvent);

// The embedded browser view, with the operations the program uses of it, and what a reader does
// in it: find, zoom, print, and links that ask for a new window.
class TWebBrowser {
  public:
    // The view and its find bar are both made children of parent, for its sizer to place.
    explicit TWebBrowser(wxWindow* parent);

    wxWebView* View() const { return Engine; }
    TFindBar* FindBar() const { return Finder; }

    // Sends the view to a page address: a local path or a web address, with an anchor suffix.
    void Navigate(const std::string& address);
    // Walk the view's own history; with nothing to go to, the engine does nothing.
    void GoBack();
    void GoForward();

    // Carries out a reader's key; false when the key means nothing to the reader.
    bool TakeReaderKey(const wxKeyEvent& key);
    // Sends Back (EVT_READER_BACK) or Next (EVT_READER_FORWARD) up to the window.
    void AskHistory(wxEventType type);
    // The language of the last page display, for the find bar's texts.
    void ShowLanguage(const LanguageProfile& profile);

  private:
    void SetZoom(int percent);
    void WheelTurned(wxMouseEvent& event);
    void NewWindowAsked(wxWebViewEvent& event);
    // WebKitGTK keeps keys (Alt with an arrow scrolls) and the mouse's back and forward buttons
    // to itself, and wxWebView 3.2 answers window.open by handing the engine the asking view as
    // the new one, which the engine aborts on. This gives the reader's keys and buttons to the
    // reader first, and turns window.open into the view's new-window event without a new view.
    void TakeInputBeforeEngine();

    wxWebView* Engine;
    TFindBar* Finder;
    int ZoomPercent = DefaultZoom;
};
