#include "display/browser_engine.h"

#ifdef __WXMSW__
#include "display/document_mode.h"
#endif

#include <wx/filesys.h>
#include <wx/mstream.h>
#include <wx/webviewfshandler.h>

#include <memory>

namespace {

// WebKitGTK keeps keys (Alt with an arrow scrolls) and the mouse's back and forward buttons to
// itself, and wxWebView 3.2 answers window.open by handing the engine the asking view as the new
// one, which the engine aborts on. This gives the reader's keys and buttons to the handlers first,
// and turns window.open into a new-window request without a new view.
void TakeInputBeforeEngine(wxWebView& view, const EngineHandlers& handlers);

// Every navigation, of the view or of a frame, started by the viewer, a link, a script or a
// refresh, is asked of the handlers first and not started when they refuse it.
void RefuseLoadsNotAllowed(wxWebView& view, const EngineHandlers& handlers);

// Serves the viewer's own pages from memory: nothing is read from or written to a file.
class OwnPages : public wxWebViewHandler {
  public:
    explicit OwnPages(std::function<std::optional<std::string>(const wxString&)> make)
        : wxWebViewHandler(OwnScheme), Make(std::move(make)) {}

    wxFSFile* GetFile(const wxString& uri) override {
        const std::optional<std::string> page = Make(uri);
        if (!page) {
            return nullptr;
        }
        wxMemoryOutputStream bytes;
        bytes.Write(page->data(), page->size());
        return new wxFSFile(new wxMemoryInputStream(bytes), uri, "text/html; charset=utf-8",
                            wxString(), wxDateTime::Now());
    }

  private:
    std::function<std::optional<std::string>(const wxString&)> Make;
};

} // namespace

extern "C" wxWebView* SorvHelpCreateEngine(wxWindow* parent, const EngineHandlers& handlers) {
#ifdef __WXMSW__
    // The control reads the mode when it is created; the manual's stylesheet needs a current one.
    UseLatestDocumentMode();
#endif
    wxWebView* engine = wxWebView::New(parent, wxID_ANY, wxString());
    auto settled = [settled = handlers.LoadSettled](wxWebViewEvent& event) {
        event.Skip();
        settled(event.GetURL());
    };
    engine->Bind(wxEVT_WEBVIEW_NAVIGATED, settled);
    engine->Bind(wxEVT_WEBVIEW_ERROR, settled);
    engine->Bind(wxEVT_WEBVIEW_LOADED, [loaded = handlers.PageLoaded](wxWebViewEvent& event) {
        event.Skip();
        loaded();
    });
    engine->Bind(wxEVT_WEBVIEW_NEWWINDOW, [asked = handlers.NewWindowAsked](wxWebViewEvent& event) {
        asked(event.GetURL());
    });
    engine->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new OwnPages(handlers.OwnPageAsked)));
    engine->Bind(wxEVT_WEBVIEW_NAVIGATING,
                 [asked = handlers.NavigationAsked](wxWebViewEvent& event) {
                     if (asked(event.GetURL())) {
                         event.Veto();
                     } else {
                         event.Skip();
                     }
                 });
    TakeInputBeforeEngine(*engine, handlers);
    RefuseLoadsNotAllowed(*engine, handlers);
    return engine;
}

#ifdef __WXGTK__
#include <webkit2/webkit2.h>

namespace {

// The toolkit's code for the keys the reader uses; WXK_NONE for the others.
int ToolkitKeyCode(guint keyval) {
    switch (keyval) {
    case GDK_KEY_Left:
        return WXK_LEFT;
    case GDK_KEY_Right:
        return WXK_RIGHT;
    case GDK_KEY_F3:
        return WXK_F3;
    case GDK_KEY_Escape:
        return WXK_ESCAPE;
    case GDK_KEY_KP_Add:
        return WXK_NUMPAD_ADD;
    case GDK_KEY_KP_Subtract:
        return WXK_NUMPAD_SUBTRACT;
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
        return WXK_NUMPAD0;
    }
    const gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
    return character >= 0x20 && character < 0x7F ? static_cast<int>(character) : WXK_NONE;
}

extern "C" gboolean KeyPressed(GtkWidget*, GdkEventKey* key, gpointer data) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = ToolkitKeyCode(key->keyval);
    event.SetControlDown((key->state & GDK_CONTROL_MASK) != 0);
    event.SetShiftDown((key->state & GDK_SHIFT_MASK) != 0);
    event.SetAltDown((key->state & GDK_MOD1_MASK) != 0);
    return event.m_keyCode != WXK_NONE && static_cast<EngineHandlers*>(data)->KeyPressed(event);
}

extern "C" gboolean ButtonPressed(GtkWidget*, GdkEventButton* button, gpointer data) {
    if (button->type != GDK_BUTTON_PRESS || (button->button != 8 && button->button != 9)) {
        return FALSE;
    }
    static_cast<EngineHandlers*>(data)->HistoryButton(button->button == 9);
    return TRUE;
}

extern "C" GtkWidget* WindowOpenAsked(WebKitWebView*, WebKitNavigationAction* action,
                                      gpointer data) {
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    static_cast<EngineHandlers*>(data)->NewWindowAsked(wxString::FromUTF8(uri));
    return nullptr;
}

extern "C" void ForgetHandlers(gpointer data) {
    delete static_cast<EngineHandlers*>(data);
}

void TakeInputBeforeEngine(wxWebView& view, const EngineHandlers& handlers) {
    auto* engine = static_cast<WebKitWebView*>(view.GetNativeBackend());
    // The engine's own copy, gone with the engine.
    auto* kept = new EngineHandlers(handlers);
    g_object_set_data_full(G_OBJECT(engine), "sorvhelp-handlers", kept, ForgetHandlers);
    g_signal_connect(engine, "key-press-event", G_CALLBACK(KeyPressed), kept);
    g_signal_connect(engine, "button-press-event", G_CALLBACK(ButtonPressed), kept);
    const guint create = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
    g_signal_handlers_disconnect_matched(
        engine, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), create, 0,
        nullptr, nullptr, &view);
    g_signal_connect(engine, "create", G_CALLBACK(WindowOpenAsked), kept);
}

extern "C" gboolean LoadDecided(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto& mayLoad = *static_cast<std::function<bool(const wxString&)>*>(data);
    if (mayLoad(wxString::FromUTF8(uri))) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

extern "C" void ForgetLoadRule(gpointer data) {
    delete static_cast<std::function<bool(const wxString&)>*>(data);
}

void RefuseLoadsNotAllowed(wxWebView& view, const EngineHandlers& handlers) {
    auto* engine = static_cast<WebKitWebView*>(view.GetNativeBackend());
    auto* kept = new std::function<bool(const wxString&)>(handlers.MayLoad);
    g_object_set_data_full(G_OBJECT(engine), "sorvhelp-load-rule", kept, ForgetLoadRule);
    g_signal_connect(engine, "decide-policy", G_CALLBACK(LoadDecided), kept);
}

} // namespace

#else

namespace {

void TakeInputBeforeEngine(wxWebView&, const EngineHandlers&) {}

void RefuseLoadsNotAllowed(wxWebView& view, const EngineHandlers& handlers) {
    view.Bind(wxEVT_WEBVIEW_NAVIGATING, [mayLoad = handlers.MayLoad](wxWebViewEvent& event) {
        if (mayLoad(event.GetURL())) {
            event.Skip();
        } else {
            event.Veto();
        }
    });
}

} // namespace

#endif
