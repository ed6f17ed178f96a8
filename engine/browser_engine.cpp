#include "engine/browser_engine.h"

#include <memory>

namespace {

// WebKitGTK keeps keys (Alt with an arrow scrolls) and the mouse's back and forward buttons to
// itself, and wxWebView 3.2 answers window.open by handing the engine the asking view as the new
// one, which the engine aborts on. This gives the reader's keys and buttons to the handlers first,
// and turns window.open into a new-window request without a new view. It also puts the viewer's
// own pages and context menu in place of the engine's, and serves the pages of the viewer's own
// scheme from memory: nothing is read from or written to a file.
void TakeInputBeforeEngine(wxWebView& view, const EngineHandlers& handlers);

// Every navigation, of the view or of a frame, started by the viewer, a link, a script or a
// refresh, is asked of the handlers first and not started when they refuse it.
void RefuseLoadsNotAllowed(wxWebView& view, const EngineHandlers& handlers);

wxWebView* NewEngine(wxWindow* parent);

wxWebView* CreateEngine(wxWindow* parent, const EngineHandlers& handlers) {
    wxWebView* engine = NewEngine(parent);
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
    engine->Bind(wxEVT_WEBVIEW_NAVIGATING,
                 [followed = handlers.LinkFollowed](wxWebViewEvent& event) {
                     if (followed(event.GetURL())) {
                         event.Skip();
                     } else {
                         event.Veto();
                     }
                 });
    TakeInputBeforeEngine(*engine, handlers);
    RefuseLoadsNotAllowed(*engine, handlers);
    return engine;
}

void FocusPage(wxWebView& view);
void StandOutCurrentMatch(wxWebView& view, bool standOut);

} // namespace

extern "C" const EngineEntry SorvHelpEngine = {&CreateEngine, &FocusPage, &StandOutCurrentMatch};

#ifdef __WXGTK__
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

// The engine keeps what pages store (cache, cookies, local storage, HSTS) in memory only, so that
// the viewer writes nothing outside its data folder. wxWebView 3.2 makes its engine in the
// default, disk-backed context, so the engine's class is made to construct every view of this
// process in a context of its own that keeps nothing on disk.
WebKitWebContext* MemoryOnlyContext() {
    static WebKitWebContext* const context = webkit_web_context_new_ephemeral();
    return context;
}

GObject* (*ConstructWebView)(GType, guint, GObjectConstructParam*) = nullptr;

extern "C" GObject* ConstructInMemoryOnlyContext(GType type, guint count,
                                                 GObjectConstructParam* params) {
    for (guint i = 0; i < count; ++i) {
        const char* name = g_param_spec_get_name(params[i].pspec);
        if (std::strcmp(name, "web-context") == 0) {
            g_value_set_object(params[i].value, MemoryOnlyContext());
        } else if (std::strcmp(name, "is-ephemeral") == 0) {
            g_value_set_boolean(params[i].value, TRUE);
        }
    }
    return ConstructWebView(type, count, params);
}

wxWebView* NewEngine(wxWindow* parent) {
    if (ConstructWebView == nullptr) {
        auto* viewClass = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
        ConstructWebView = viewClass->constructor;
        viewClass->constructor = ConstructInMemoryOnlyContext;
    }
    // Made shown at once inside a window already on the screen, the view wakes its idle web
    // process 20 s later, then after 40 s more, and so on, as the engine does to check that a
    // process with no page shown still answers. Made hidden and shown once made, it does not.
    wxWebView* view = wxWebView::New(wxWebViewBackendDefault);
    view->Hide();
    view->Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    view->Show();
    return view;
}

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
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        return WXK_TAB;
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
    event.SetTimestamp(key->time);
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

// A load the viewer or the reader stopped (a newer load, a refused link, a download) is no
// failure to show.
bool ShowsAsFailure(const GError* error) {
    return error->domain != WEBKIT_POLICY_ERROR && error->domain != WEBKIT_PLUGIN_ERROR &&
           error->domain != WEBKIT_DOWNLOAD_ERROR &&
           !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
           !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

extern "C" gboolean LoadFailed(WebKitWebView* engine, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer data) {
    if (!ShowsAsFailure(error)) {
        return FALSE;
    }
    const std::optional<std::string> page =
        static_cast<EngineHandlers*>(data)->ErrorPage(wxString::FromUTF8(uri));
    if (page) {
        webkit_web_view_load_alternate_html(engine, page->c_str(), uri, uri);
    }
    return TRUE;
}

// wxWebView 3.2 registers its handlers' schemes in the default context, which this engine does
// not use, so the viewer's own scheme is served here.
extern "C" void OwnPageAsked(WebKitURISchemeRequest* request, gpointer data) {
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    const std::optional<std::string> page =
        static_cast<EngineHandlers*>(data)->OwnPageAsked(wxString::FromUTF8(uri));
    if (!page) {
        GError* error =
            g_error_new(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "%s", uri);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes* bytes = g_bytes_new(page->data(), page->size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->size()),
                                     "text/html");
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// One item of the context menu, for as long as its action lives.
struct MenuChoice {
    EngineHandlers* Handlers;
    WebKitWebView* Engine;
    MenuCommand Command;
    std::string Link;
};

extern "C" void MenuItemActivated(GSimpleAction*, GVariant*, gpointer data) {
    const auto* choice = static_cast<MenuChoice*>(data);
    switch (choice->Command) {
    case MenuCommand::Copy:
        webkit_web_view_execute_editing_command(choice->Engine, WEBKIT_EDITING_COMMAND_COPY);
        break;
    case MenuCommand::SelectAll:
        webkit_web_view_execute_editing_command(choice->Engine, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
    case MenuCommand::CopyLink:
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), choice->Link.c_str(),
                               -1);
        break;
    default:
        choice->Handlers->MenuChosen(choice->Command);
    }
}

extern "C" void ForgetMenuChoice(gpointer data, GClosure*) {
    delete static_cast<MenuChoice*>(data);
}

extern "C" gboolean ContextMenuAsked(WebKitWebView* engine, WebKitContextMenu* menu, GdkEvent*,
                                     WebKitHitTestResult* hit, gpointer data) {
    auto* handlers = static_cast<EngineHandlers*>(data);
    const bool onLink = webkit_hit_test_result_context_is_link(hit);
    const gchar* link = onLink ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    webkit_context_menu_remove_all(menu);
    int index = 0;
    for (const MenuItem& item :
         handlers->MenuItems(onLink, webkit_hit_test_result_context_is_selection(hit))) {
        if (item.Label.empty()) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            continue;
        }
        // The engine puts the menu's actions in one group, by name.
        const std::string name = "sorvhelp-menu-" + std::to_string(index++);
        GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
        g_signal_connect_data(
            action, "activate", G_CALLBACK(MenuItemActivated),
            new MenuChoice{handlers, engine, item.Command, link != nullptr ? link : ""},
            ForgetMenuChoice, GConnectFlags());
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                             G_ACTION(action), item.Label.utf8_str(), nullptr));
        g_object_unref(action);
    }
    return FALSE;
}

extern "C" void ForgetHandlers(gpointer data) {
    delete static_cast<EngineHandlers*>(data);
}

// The engine's own copy of the handlers, made at the first call and gone with the engine.
EngineHandlers* KeptHandlers(WebKitWebView* engine, const EngineHandlers& handlers) {
    constexpr const char* key = "sorvhelp-handlers";
    if (auto* kept = static_cast<EngineHandlers*>(g_object_get_data(G_OBJECT(engine), key))) {
        return kept;
    }
    auto* kept = new EngineHandlers(handlers);
    g_object_set_data_full(G_OBJECT(engine), key, kept, ForgetHandlers);
    return kept;
}

void TakeInputBeforeEngine(wxWebView& view, const EngineHandlers& handlers) {
    auto* engine = static_cast<WebKitWebView*>(view.GetNativeBackend());
    EngineHandlers* kept = KeptHandlers(engine, handlers);
    g_signal_connect(engine, "key-press-event", G_CALLBACK(KeyPressed), kept);
    g_signal_connect(engine, "button-press-event", G_CALLBACK(ButtonPressed), kept);
    const guint create = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
    g_signal_handlers_disconnect_matched(
        engine, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), create, 0,
        nullptr, nullptr, &view);
    g_signal_connect(engine, "create", G_CALLBACK(WindowOpenAsked), kept);
    g_signal_connect(engine, "load-failed", G_CALLBACK(LoadFailed), kept);
    g_signal_connect(engine, "context-menu", G_CALLBACK(ContextMenuAsked), kept);
    webkit_web_context_register_uri_scheme(webkit_web_view_get_context(engine), OwnScheme,
                                           OwnPageAsked, kept, nullptr);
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
    if (static_cast<EngineHandlers*>(data)->MayLoad(wxString::FromUTF8(uri))) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void RefuseLoadsNotAllowed(wxWebView& view, const EngineHandlers& handlers) {
    auto* engine = static_cast<WebKitWebView*>(view.GetNativeBackend());
    g_signal_connect(engine, "decide-policy", G_CALLBACK(LoadDecided),
                     KeptHandlers(engine, handlers));
}

// wxWebView 3.2 gives the focus to the engine's scrolled frame, which keeps the keys from the
// page.
void FocusPage(wxWebView& view) {
    gtk_widget_set_can_focus(view.GetHandle(), FALSE);
    gtk_widget_grab_focus(GTK_WIDGET(view.GetNativeBackend()));
}

// The engine draws the current match as the selection, in the theme's pale colour while the
// focus is in the find field; a style of the viewer's own draws it apart from the others.
void StandOutCurrentMatch(wxWebView& view, bool standOut) {
    static WebKitUserStyleSheet* const sheet = webkit_user_style_sheet_new(
        "::selection { background-color: #FF8C00 !important; color: #000000 !important; }",
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    WebKitUserContentManager* contents = webkit_web_view_get_user_content_manager(
        static_cast<WebKitWebView*>(view.GetNativeBackend()));
    webkit_user_content_manager_remove_style_sheet(contents, sheet);
    if (standOut) {
        webkit_user_content_manager_add_style_sheet(contents, sheet);
    }
}

} // namespace

#else

#ifdef __WXMSW__
#include "engine/document_mode.h"
#endif

#include <wx/filesys.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/webviewfshandler.h>

namespace {

wxWebView* NewEngine(wxWindow* parent) {
#ifdef __WXMSW__
    // The control reads the mode when it is created; the manual's stylesheet needs a current one.
    UseLatestDocumentMode();
#endif
    return wxWebView::New(parent, wxID_ANY, wxString());
}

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
            const MenuCommand command = item.Command;
            menu.Bind(
                wxEVT_MENU,
                [&view, handlers, command](wxCommandEvent&) {
                    if (command == MenuCommand::Copy) {
                        view.Copy();
                    } else if (command == MenuCommand::SelectAll) {
                        view.SelectAll();
                    } else {
                        handlers.MenuChosen(command);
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
