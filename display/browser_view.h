#pragma once

#include <wx/webview.h>
#include <wx/window.h>

#include <string>

// The embedded browser view, with the three operations the program uses of it.
class TWebBrowser {
  public:
    explicit TWebBrowser(wxWindow* parent);

    wxWebView* View() const { return Engine; }

    // Sends the view to a page address: a local path or a web address, with an anchor suffix.
    void Navigate(const std::string& address);
    // Walk the view's own history; with nothing to go to, the engine does nothing.
    void GoBack();
    void GoForward();

  private:
    wxWebView* Engine;
};
