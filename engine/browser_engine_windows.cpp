#include "engine/browser_engine.h"
#include "engine/document_mode.h"
#include "engine/engine_events.h"

#include <memory>

#include <wx/filesys.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/webviewfshandler.h>

namespace {

// The one engine's handlers: the viewer makes one view, and the control reports through wx's
// events, not through a native object of its own.
EngineHandlers* Kept = nullptr;

wxWebView* NewEngine(wxWindow* parent, const EngineHandlers& handlers) {
    delete Kept;
    Kept = new EngineHandlers(handlers);
    // The control reads the mode when it is created; the manual's stylesheet needs a current one.
    UseLatestDocumentMode();
    return wxWebView::New(parent, wxID_ANY, wxString());
}

// The control asks for a page of the viewer's scheme and waits for it, so only a page that is
// ready is served (the results page a search just made, one kept for Back and Next); any other
// is made in the background and not served, so that no index is built on the window's thread.
class OwnPages : public wxWebViewHandler {
  public:
    explicit OwnPages(std::function<void(const wxString&, EngineHandlers::PageAnswer)> make)
        : wxWebViewHandler(std::string(SearchScheme)), Make(std::move(make)) {}

    wxFSFile* GetFile(const wxString& uri) override {
        auto page = std::make_shared<std::optional<std::string>>();
        auto waiting = std::make_shared<bool>(true);
        Make(uri, [page, waiting](std::optional<std::string> made) {
            if (*waiting) {
                *page = std::move(made);
            }
        });
        *waiting = false;
        if (!*page) {
            return nullptr;
        }
        wxMemoryOutputStream bytes;
        bytes.Write((*page)->data(), (*page)->size());
        return new wxFSFile(new wxMemoryInputStream(bytes), uri, "text/html; charset=utf-8",
                            wxString(), wxDateTime::Now());
    }

  private:
    std::function<void(const wxString&, EngineHandlers::PageAnswer)> Make;
};

// The system's control offers no hook for its menu's items, so its own menu is turned off and
// the viewer's shown in its place; a link's address is not known there.
void TakeInputBeforeEngine(wxWebView& view, const EngineHandlers& handlers) {
    view.RegisterHandler(wxSharedPtr<wxWebViewHandler>(new OwnPages(handlers.OwnPageAsked)));
    view.EnableContextMenu(false);
    view.Bind(wxEVT_CONTEXT_MENU, [&view, handlers](wxContextMenuEvent&) {
        wxMenu menu;
        for (const MenuItem& item : handlers.MenuItems(false, view.HasSelection())) {
            if (item.Label.empty()) {
                menu.AppendSeparator();
                continue;
            }
            const wxMenuItem* added = menu.Append(wxID_ANY, item.Label);
            menu.Bind(
                wxEVT_MENU,
                [&view, handlers, key = item.Key, edit = item.Edit](wxCommandEvent&) {
                    if (edit == EngineEdit::Copy) {
                        view.Copy();
                    } else if (edit == EngineEdit::SelectAll) {
                        view.SelectAll();
                    } else {
                        handlers.MenuChosen(key);
                    }
                },
                added->GetId());
        }
        view.PopupMenu(&menu);
    });
}

void FocusPage(wxWebView& view) {
    view.SetFocus();
}

void StandOutCurrentMatch(wxWebView&, bool) {}

// The system's control finds in the program's own process at once, without a loop of its own.
void Find(wxWebView& view, const wxString& text, FindStep step) {
    constexpr int flags = wxWEBVIEW_FIND_WRAP | wxWEBVIEW_FIND_HIGHLIGHT_RESULT;
    switch (step) {
    case FindStep::Clear:
        view.Find(wxString());
        break;
    case FindStep::New: {
        const long found = view.Find(text, flags);
        Kept->FindCounted(text, found == wxNOT_FOUND ? 0 : static_cast<int>(found));
        break;
    }
    case FindStep::Next:
        view.Find(text, flags);
        break;
    case FindStep::Previous:
        view.Find(text, flags | wxWEBVIEW_FIND_BACKWARDS);
        break;
    }
}

// The control runs its pages in the program's own process and offers no way to end them, nor a
// limit on their memory: a probe is answered at once, and nothing is ended.
void Probe(wxWebView&) {
    Kept->Answered();
}

void EndProcess(wxWebView&) {}

std::optional<std::chrono::nanoseconds> PageProcessCpu(wxWebView&) {
    return std::nullopt;
}

std::optional<std::uint64_t> PageProcessMemory(wxWebView&) {
    return std::nullopt;
}

void ShowInPlaceOf(wxWebView& view, const std::string& html, const wxString& url) {
    view.SetPage(wxString::FromUTF8(html), url);
}

void Print(wxWebView& view) {
    view.Print();
}

void RefuseLoadsNotAllowed(wxWebView& view, const EngineHandlers& handlers) {
    view.Bind(wxEVT_WEBVIEW_NAVIGATING, [mayLoad = handlers.MayLoad](wxWebViewEvent& event) {
        if (mayLoad(event.GetURL())) {
            event.Skip();
        } else {
            event.Veto();
        }
    });
}

wxWebView* CreateEngine(wxWindow* parent, const EngineHandlers& handlers) {
    wxWebView* engine = NewEngine(parent, handlers);
    BindEngineEvents(*engine, handlers);
    TakeInputBeforeEngine(*engine, handlers);
    RefuseLoadsNotAllowed(*engine, handlers);
    return engine;
}

// The pages run in this process, which ends with the window.
void EndEveryProcess() {}

} // namespace

// The control's dialogs are its own, modal to the window.
void CloseDialogs(wxWebView&) {}

// The control has no network process of its own to watch.
extern "C" const EngineEntry SorvHelpEngine = {
    &CreateEngine, &FocusPage,      &StandOutCurrentMatch, &Find,          &Probe,
    &EndProcess,   &PageProcessCpu, &PageProcessMemory,    nullptr,        nullptr,
    nullptr,       nullptr,         &EndEveryProcess,      &ShowInPlaceOf, &Print,
    &CloseDialogs};
