#include "display/browser_view.h"

#include "display/browser_url.h"

#include "common/file_access.h"

TWebBrowser::TWebBrowser(wxWindow* parent) : Engine(wxWebView::New(parent, wxID_ANY, wxString())) {}

void TWebBrowser::Navigate(const std::string& address) {
    const std::string url = BrowserUrlFor(EngineLoadableAddress(address), CurrentFolder);
    Engine->LoadURL(wxString::FromUTF8(url));
}

void TWebBrowser::GoBack() {
    Engine->GoBack();
}

void TWebBrowser::GoForward() {
    Engine->GoForward();
}
