#pragma once

#include <wx/timer.h>
#include <wx/webview.h>
#include <wx/window.h>

#include <deque>
#include <functional>
#include <string>

// The embedded browser view, with the three operations the program uses of it. The engine takes
// longer to start than a window takes to appear, so it is created only when asked; what is asked
// of the view before then is kept and carried out once it exists, in the order asked.
//
// A load that the engine is still starting is dropped by the next one before its request is out,
// so calls made while a load starts wait until it is committed, or for at most LoadStartLimit (a
// load that fails, or goes to an anchor of the same document, reports no commit).
class TWebBrowser : private wxTimer {
  public:
    // The view will fill parent, which has a sizer.
    explicit TWebBrowser(wxWindow* parent) : Parent(parent) {}

    // Creates the view once the parent has first been drawn, when the loop is next idle, so that
    // the window is on the screen with its other controls drawn first.
    void CreateViewOnceDrawn();
    // Creates the engine, gives it the keyboard focus and carries out what waited for it.
    void CreateView();
    bool HasView() const { return Engine != nullptr; }
    // The engine; null until CreateView.
    wxWebView* View() const { return Engine; }
    // Runs call on the engine now, or once it exists and has started the loads asked before.
    // Calls use wxWebView's virtual functions; what needs the web view library's own symbols
    // (its event types) belongs in browser_engine.cpp.
    void WhenReady(std::function<void(wxWebView&)> call);

    // Sends the view to a page address: a local path or a web address, with an anchor suffix.
    void Navigate(const std::string& address);
    // Walk the view's own history; with nothing to go to, the engine does nothing.
    void GoBack();
    void GoForward();

    static constexpr int LoadStartLimit = 250; // milliseconds

  private:
    void ParentDrawn(wxPaintEvent& event);
    void LoadCommitted(const wxString& url);
    void Notify() override;
    void RunWaiting();

    wxWindow* Parent;
    wxWebView* Engine = nullptr;
    std::deque<std::function<void(wxWebView&)>> Waiting;
    // The address of the load being started.
    wxString Loading;
};
