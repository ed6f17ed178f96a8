// The floor the viewer is measured against: the barest program of the same stack, a frame filled
// by a web view that loads one page at start, with a 250 ms timer that tries to open a missing
// file. Arguments: the page's URL and the missing file's path.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <cstdio>
#include <string>

namespace {

class FloorFrame : public wxFrame {
  public:
    FloorFrame(const wxString& url, std::string missingFile)
        : wxFrame(nullptr, wxID_ANY, "Floor", wxPoint(327, 157), wxSize(558, 440)), Ticker(this),
          MissingFile(std::move(missingFile)) {
        wxWebView::New(this, wxID_ANY, url);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (std::FILE* file = std::fopen(MissingFile.c_str(), "rb")) {
                std::fclose(file);
            }
        });
        Ticker.Start(250);
    }

  private:
    wxTimer Ticker;
    std::string MissingFile;
};

class FloorApp : public wxApp {
  public:
    bool OnInit() override {
        if (argc < 3) {
            return false;
        }
        (new FloorFrame(argv[1], argv[2].utf8_string()))->Show();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(FloorApp);
