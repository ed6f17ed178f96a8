// The floor the viewer is measured against: the barest program of the same stack, a frame filled
// by a web view that loads one page at start, with a 250 ms timer that tries to open a missing
// file. Arguments: the page's URL and the missing file's path. With BENCH_FLOOR_MEMORY_ONLY set,
// the web view keeps what pages store in memory only, in a context of its own, as the viewer's
// does.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

GObject* (*ConstructWebView)(GType, guint, GObjectConstructParam*) = nullptr;

GObject* ConstructInMemoryOnlyContext(GType type, guint count, GObjectConstructParam* params) {
    static WebKitWebContext* const context = webkit_web_context_new_ephemeral();
    for (guint i = 0; i < count; ++i) {
        const char* name = g_param_spec_get_name(params[i].pspec);
        if (std::strcmp(name, "web-context") == 0) {
            g_value_set_object(params[i].value, context);
        } else if (std::strcmp(name, "is-ephemeral") == 0) {
            g_value_set_boolean(params[i].value, TRUE);
        }
    }
    return ConstructWebView(type, count, params);
}

void KeepPageDataInMemory() {
    auto* viewClass = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    ConstructWebView = viewClass->constructor;
    viewClass->constructor = ConstructInMemoryOnlyContext;
}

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
        if (std::getenv("BENCH_FLOOR_MEMORY_ONLY") != nullptr) {
            KeepPageDataInMemory();
        }
        (new FloorFrame(argv[1], argv[2].utf8_string()))->Show();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(FloorApp);
