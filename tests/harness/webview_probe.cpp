// A small always-on-top web view for the harness's own tests, under a button "Sonde" that sets the
// caption to "Clicked": loads its URL arguments one after another, a second apart.
// Usage: webview_probe [--caption TEXT] URL [URL...]
#include <cstdio>
#include <vector>
#include <wx/webview.h>
#include <wx/wx.h>

// Shows its progress in the caption, which stays "Titre" until a page has loaded and then becomes
// the requested one, so a test can wait for it.
class ProbeFrame : public wxFrame {
  public:
    ProbeFrame(std::vector<wxString> urls, wxString caption)
        : wxFrame(nullptr, wxID_ANY, "Titre", wxPoint(50, 60), wxSize(400, 300),
                  wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP),
          Urls(std::move(urls)), Caption(std::move(caption)) {
        auto* button = new wxButton(this, wxID_ANY, "Sonde");
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetTitle("Clicked"); });
        View = wxWebView::New(this, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(button);
        sizer->Add(View, 1, wxEXPAND);
        SetSizer(sizer);
        // A later load also replaces "Clicked". The flush is needed because stdout is fully
        // buffered when it goes to a file or pipe.
        View->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& e) {
            std::printf("loaded %s\n", (const char*)e.GetURL().utf8_str());
            std::fflush(stdout);
            SetTitle(Caption);
        });
        Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent&) { std::puts("click"); });
        Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { LoadNext(); });
        // Comes last, since LoadNext uses View and the timer handler bound above.
        LoadNext();
    }

  private:
    // Takes one URL per call and rearms the one-shot timer while some are left: three URLs start
    // at about 0, 1 and 2 seconds, whether or not the one before has finished loading.
    void LoadNext() {
        if (Next >= Urls.size())
            return;
        View->LoadURL(Urls[Next++]);
        if (Next < Urls.size())
            Timer.StartOnce(1000);
    }
    std::vector<wxString> Urls;
    wxString Caption;
    wxWebView* View = nullptr;
    wxTimer Timer;
    size_t Next = 0;
};

class ProbeApp : public wxApp {
  public:
    bool OnInit() override {
        SetClassName("SorvHelp");
        SetAppName("sorvhelp");
        std::vector<wxString> urls;
        wxString caption = "Probe Loaded";
        for (int i = 1; i < argc; ++i) {
            wxString a = argv[i];
            // A --caption with nothing after it fails the second test and is taken as a URL.
            if (a == "--caption" && i + 1 < argc)
                caption = argv[++i];
            else
                urls.push_back(a);
        }
        if (urls.empty())
            urls.push_back("about:blank");
        (new ProbeFrame(urls, caption))->Show();
        return true;
    }
};
wxIMPLEMENT_APP(ProbeApp);
