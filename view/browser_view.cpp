#include "view/browser_view.h"

#include "browsing/address_rules.h"
#include "browsing/engine_address.h"
#include "browsing/error_page.h"
#include "common/file_access.h"
#include "common/file_names.h"
#include "engine/browser_engine.h"
#include "search/results_page.h"
#include "view/reader_keys.h"
#include "view/toolkit_text.h"

#include <wx/sizer.h>
#include <wx/utils.h>

#include <chrono>

wxDEFINE_EVENT(EVT_READER_BACK, wxCommandEvent);
wxDEFINE_EVENT(EVT_READER_FORWARD, wxCommandEvent);
wxDEFINE_EVENT(EVT_READER_CONTENTS, wxCommandEvent);

TWebBrowser::TWebBrowser(wxWindow* parent, const std::string& programDir)
    : Parent(parent), ProgramDir(programDir), Finder(new TFindBar(parent, *this)),
      Queue([this](bool start) {
          if (start) {
              StartOnce(LoadStartLimit);
          } else {
              Stop();
          }
      }),
      Results(*parent, programDir) {
    Parent->GetSizer()->Add(Finder, 0, wxEXPAND);
    Finder->SearchAll = [this](const wxString& typed) { SearchAllPages(typed); };
    Parent->Bind(wxEVT_DESTROY, &TWebBrowser::ParentDestroyed, this);
}

// The engine is gone by now; its processes go with the viewer even when they cannot run.
TWebBrowser::~TWebBrowser() {
    if (Entry != nullptr) {
        Entry->EndEveryProcess();
    }
}

// Sent before the parent's children, the engine among them, are destroyed. A search still
// building must end before the window it reports to.
void TWebBrowser::ParentDestroyed(wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != Parent) {
        return;
    }
    Queue.Detach();
    Engine = nullptr;
    Results.End();
}

void TWebBrowser::CreateViewOnceDrawn() {
    Parent->Bind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
}

void TWebBrowser::ParentDrawn(wxPaintEvent& event) {
    event.Skip();
    Parent->Unbind(wxEVT_PAINT, &TWebBrowser::ParentDrawn, this);
    Parent->CallAfter([this] { CreateView(); });
}

void TWebBrowser::CreateView() {
    EngineHandlers handlers;
    handlers.LoadSettled = [this](const wxString& url) { LoadSettled(url); };
    handlers.PageLoaded = [this] { PageLoaded(); };
    handlers.LocalFiles = ManualFoldersUnder(ProgramDir);
    handlers.OwnPageAsked = [this](const wxString& url, EngineHandlers::PageAnswer answer) {
        Results.PageAsked(url, std::move(answer));
    };
    handlers.FindCounted = [this](const wxString& text, int count) {
        Finder->Counted(text, count);
    };
    handlers.Answered = [this] {
        Watchdog.Answered(PageProcessWatchdog::Clock::now());
        WatchEngine();
    };
    handlers.ProcessEnded = [this](PageProcessWatchdog::Ending why) { ProcessEnded(why); };
    handlers.ProcessStarted = [this] { Watchdog.ProcessStarted(); };
    handlers.NetworkAnswered = [this] {
        Watchdog.NetworkAnswered();
        WatchEngine();
    };
    handlers.NetworkStarted = [this] { Watchdog.NetworkStarted(); };
    handlers.NewWindowAsked = [this](const wxString& url) { NewWindowAsked(url); };
    handlers.KeyPressed = [this](const wxKeyEvent& key) {
        if (key.GetKeyCode() == WXK_TAB) {
            PageTabTime = key.GetTimestamp();
            return false;
        }
        return TakeReaderKey(key);
    };
    handlers.HistoryButton = [this](bool forward) {
        AskWindow(forward ? EVT_READER_FORWARD : EVT_READER_BACK);
    };
    handlers.LinkFollowed = [this](const wxString& url) { return LinkFollowed(url); };
    handlers.MayLoad = [this](const wxString& url) {
        return ViewMayLoad(url.utf8_string(), ProgramDir, CurrentFolder);
    };
    // An address of the viewer's own scheme is neither a page of the manual nor one of the site's:
    // one it cannot make leaves the page shown as it is.
    handlers.ErrorPage = [this](const wxString& url,
                                PageTrouble trouble) -> std::optional<std::string> {
        const std::string address = url.utf8_string();
        if (IsSearchSchemeAddress(address)) {
            return std::nullopt;
        }
        return ErrorPageHtml(*Profile, address, trouble);
    };
    handlers.MenuItems = [this](bool onLink, bool hasSelection) {
        std::vector<MenuItem> items;
        for (const auto& entry : ContextMenu(*Profile, onLink, hasSelection)) {
            items.push_back(entry ? MenuItem{entry->Key, entry->Edit, FromWindows1252(entry->Label)}
                                  : MenuItem{ReaderKey::None, EngineEdit::None, wxString()});
        }
        return items;
    };
    handlers.MenuChosen = [this](ReaderKey key) { Carry(key); };
    handlers.ScriptDialog = [this] {
        return DialogTexts{FromWindows1252(Profile->DialogTitle),
                           FromWindows1252(Profile->DialogOk),
                           FromWindows1252(Profile->DialogCancel)};
    };
    Entry = &LoadEngine();
    Engine = Entry->Create(Parent, handlers);
    Engine->Bind(wxEVT_MOUSEWHEEL, &TWebBrowser::WheelTurned, this);
    // In a small window the find bar keeps its rows whole and the page takes what is left.
    Engine->SetMinSize(wxSize(1, 1));
    Parent->GetSizer()->Insert(0, Engine, 1, wxEXPAND);
    Parent->Layout();
    Entry->FocusPage(*Engine);
    Queue.Attach(*Engine);
}

void TWebBrowser::FocusPage() {
    if (Engine != nullptr) {
        Entry->FocusPage(*Engine);
    }
}

void TWebBrowser::StandOutCurrentMatch(bool standOut) {
    if (Engine != nullptr) {
        Entry->StandOutCurrentMatch(*Engine, standOut);
    }
}

void TWebBrowser::WhenReady(std::function<void(wxWebView&)> call) {
    Queue.WhenReady(std::move(call));
}

// The engine's handlers must not start another load, so the waiting calls run after them; a call
// posted to the parent is dropped with it.
void TWebBrowser::LoadSettled(const wxString& url) {
    Watchdog.Shown(url.utf8_string(), PageProcessWatchdog::Clock::now());
    WatchEngine();
    if (Queue.Settled(url.utf8_string())) {
        Parent->CallAfter([this] { Queue.RunWaiting(); });
    }
}

void TWebBrowser::Notify() {
    Queue.LimitPassed();
}

void TWebBrowser::Navigate(const std::string& address) {
    const std::string loadable = BrowserUrlFor(EngineLoadableAddress(address), CurrentFolder);
    ++Displays;
    // Refused here rather than by the engine, so that no later call waits on a load never started.
    if (!ViewMayLoad(loadable, ProgramDir, CurrentFolder)) {
        Load(wxString::FromUTF8(loadable), ErrorPageHtml(*Profile, loadable, PageTrouble::Refused));
        return;
    }
    Load(wxString::FromUTF8(loadable));
}

void TWebBrowser::GoBack() {
    ++Displays;
    WhenReady([this](wxWebView& engine) {
        EngineAsked({});
        engine.GoBack();
    });
    FocusPage();
}

void TWebBrowser::GoForward() {
    ++Displays;
    WhenReady([this](wxWebView& engine) {
        EngineAsked({});
        engine.GoForward();
    });
    FocusPage();
}

bool TWebBrowser::TakeReaderKey(const wxKeyEvent& key) {
    if (key.GetKeyCode() == WXK_TAB && PageTabTime != 0 && key.GetTimestamp() == PageTabTime) {
        return true;
    }
    const ReaderKey meaning = ReaderKeyFor(key, Finder->IsOpen());
    if (meaning == ReaderKey::None) {
        return false;
    }
    Carry(meaning);
    return true;
}

void TWebBrowser::Carry(ReaderKey key) {
    switch (key) {
    case ReaderKey::None:
        break;
    case ReaderKey::Find:
        Finder->Open();
        break;
    case ReaderKey::FindNext:
        Finder->FindNext();
        break;
    case ReaderKey::FindPrevious:
        Finder->FindPrevious();
        break;
    case ReaderKey::SearchAllPages:
        Finder->Open();
        Finder->SearchAllPages();
        break;
    case ReaderKey::CloseFind:
        Finder->Close();
        break;
    case ReaderKey::ZoomIn:
        SetZoom(ZoomedIn(ZoomPercent));
        break;
    case ReaderKey::ZoomOut:
        SetZoom(ZoomedOut(ZoomPercent));
        break;
    case ReaderKey::ZoomReset:
        SetZoom(DefaultZoom);
        break;
    case ReaderKey::Print:
        WhenReady([this](wxWebView& engine) { Entry->Print(engine); });
        break;
    case ReaderKey::Reload:
        // From the file, past the engine's cache, so that an edit of the page or of what it
        // draws on shows.
        WhenReady([](wxWebView& engine) { engine.Reload(wxWEBVIEW_RELOAD_NO_CACHE); });
        break;
    case ReaderKey::Back:
        AskWindow(EVT_READER_BACK);
        break;
    case ReaderKey::Forward:
        AskWindow(EVT_READER_FORWARD);
        break;
    }
}

void TWebBrowser::ShowLanguage(const LanguageProfile& profile) {
    Profile = &profile;
    Finder->ShowLanguage(profile);
}

// Asked from the engine's handler, which must not start another load: the mail program, the
// contents and a result's page are reached after it.
bool TWebBrowser::LinkFollowed(const wxString& url) {
    if (const std::optional<SearchRoundTrip::Link> link = Results.Followed(url)) {
        if (link->Page.empty()) {
            return true;
        }
        // A result's link opens its page of the installed manual as any page is shown, then
        // finds the matched word in it.
        Parent->CallAfter([this, link = *link] {
            FindOnLoad = link.Find.empty() ? std::nullopt : std::optional<wxString>(link.Find);
            Navigate(link.Page);
        });
        return false;
    }
    // A link followed in a page is a display too.
    ++Displays;
    switch (PlaceForLink(url.utf8_string())) {
    case LinkPlace::View:
        return true;
    case LinkPlace::Contents:
        Parent->CallAfter([this] { AskWindow(EVT_READER_CONTENTS); });
        return false;
    case LinkPlace::MailProgram:
        Parent->CallAfter([url] { wxLaunchDefaultBrowser(url); });
        return false;
    case LinkPlace::Nowhere:
        return false;
    }
    return false;
}

// Results that come back after another display was asked are not shown over it.
void TWebBrowser::SearchAllPages(const wxString& typed) {
    if (typed.empty()) {
        return;
    }
    const unsigned asked = ++Displays;
    Results.Start(*Profile, typed, [this, asked](const wxString& url) {
        if (asked == Displays) {
            Load(url);
        }
    });
}

void TWebBrowser::Load(const wxString& url, std::optional<std::string> html) {
    Queue.Load(url.utf8_string(), [this, url, html = std::move(html)](wxWebView& engine) {
        EngineAsked(url.utf8_string());
        if (html) {
            Entry->ShowInPlaceOf(engine, *html, url);
        } else {
            engine.LoadURL(url);
        }
    });
    FocusPage();
}

void TWebBrowser::Find(const wxString& text, FindStep step) {
    if (Engine != nullptr) {
        Entry->Find(*Engine, text, step);
    }
}

// A box a page has open holds the page, and so the load asked for: it is closed first.
void TWebBrowser::EngineAsked(const std::string& url) {
    if (Engine != nullptr) {
        Entry->CloseDialogs(*Engine);
    }
    Watchdog.Asked(url, PageProcessWatchdog::Clock::now());
    WatchEngine();
}

// The network process first: when it must end, the page process ends with it, for its reason.
void TWebBrowser::WatchEngine() {
    if (Engine == nullptr) {
        return;
    }
    if (Entry->NetworkProcessCpu != nullptr) {
        const std::optional<std::chrono::nanoseconds> cpu = Entry->NetworkProcessCpu(*Engine);
        const std::optional<std::uint64_t> resident =
            Watchdog.NetworkWantsMemory(cpu) ? Entry->NetworkProcessMemory(*Engine) : std::nullopt;
        switch (Watchdog.NetworkAt(PageProcessWatchdog::Clock::now(), cpu, resident)) {
        case PageProcessWatchdog::Action::None:
            break;
        case PageProcessWatchdog::Action::Probe:
            Entry->ProbeNetwork(*Engine);
            break;
        case PageProcessWatchdog::Action::End:
            Entry->EndNetworkProcess(*Engine);
            Entry->EndProcess(*Engine);
            return;
        }
    }
    const std::optional<std::chrono::nanoseconds> cpu = Entry->PageProcessCpu(*Engine);
    const std::optional<std::uint64_t> resident =
        Watchdog.WantsMemory(cpu) ? Entry->PageProcessMemory(*Engine) : std::nullopt;
    switch (Watchdog.At(PageProcessWatchdog::Clock::now(), cpu, resident)) {
    case PageProcessWatchdog::Action::None:
        break;
    case PageProcessWatchdog::Action::Probe:
        Entry->Probe(*Engine);
        break;
    case PageProcessWatchdog::Action::End:
        Entry->EndProcess(*Engine);
        break;
    }
}

// The page is shown again, or the viewer's page for the trouble, in the language of the last page
// display; then what waited for the ended process's load, asked later, goes to the next one.
void TWebBrowser::ProcessEnded(PageProcessWatchdog::Ending why) {
    const std::optional<PageProcessWatchdog::Recovery> recovery =
        Watchdog.Ended(why, PageProcessWatchdog::Clock::now());
    Parent->CallAfter([this, recovery] {
        if (recovery && Engine != nullptr) {
            const wxString url = wxString::FromUTF8(recovery->Url);
            if (recovery->Trouble) {
                Entry->ShowInPlaceOf(
                    *Engine, ErrorPageHtml(*Profile, recovery->Url, *recovery->Trouble), url);
            } else {
                Engine->LoadURL(url);
            }
        }
        Queue.LimitPassed();
    });
}

void TWebBrowser::PageLoaded() {
    // Once a page is shown, its language's index is made in the background for the first search.
    if (Profile != nullptr) {
        Results.PageShown(*Profile);
    }
    if (FindOnLoad) {
        Finder->OpenOn(*FindOnLoad);
        FindOnLoad.reset();
    } else {
        Finder->PageLoaded();
    }
}

// The engine keeps its zoom level from page to page, so one setting lasts for the run.
void TWebBrowser::SetZoom(int percent) {
    ZoomPercent = percent;
    WhenReady([percent](wxWebView& engine) {
        engine.SetZoomFactor(static_cast<float>(percent) / 100.0f);
    });
}

void TWebBrowser::WheelTurned(wxMouseEvent& event) {
    if (!event.ControlDown() || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        event.Skip();
        return;
    }
    SetZoom(event.GetWheelRotation() > 0 ? ZoomedIn(ZoomPercent) : ZoomedOut(ZoomPercent));
}

void TWebBrowser::NewWindowAsked(const wxString& url) {
    switch (PlaceForNewWindow(url.utf8_string(), ProgramDir, CurrentFolder)) {
    case NewWindowPlace::View:
        WhenReady([this, url](wxWebView& engine) {
            EngineAsked(url.utf8_string());
            engine.LoadURL(url);
        });
        break;
    case NewWindowPlace::Desktop:
        wxLaunchDefaultBrowser(url);
        break;
    case NewWindowPlace::Nowhere:
        break;
    }
}

void TWebBrowser::AskWindow(wxEventType type) {
    wxCommandEvent asked(type, Parent->GetId());
    asked.SetEventObject(Parent);
    Parent->ProcessWindowEvent(asked);
}
