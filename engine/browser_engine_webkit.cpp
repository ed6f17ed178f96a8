#include "engine/browser_engine.h"
#include "engine/engine_events.h"
#include "engine/engine_processes.h"
#include "engine/engine_sandbox.h"
#include "engine/page_guard.h"
#include "engine/script_dialogs.h"

#include <gio/gunixinputstream.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

namespace {

// The manual's folders, whose files the viewer answers the engine's requests with, and the page
// guard's folder, given to each page process the context starts.
ManualFolders GuardedFolders;
std::string GuardFolder;

extern "C" void InitializePageGuard(WebKitWebContext* context, gpointer) {
    webkit_web_context_set_web_extensions_directory(context, GuardFolder.c_str());
}

// A local file asked by the engine, in the page guard's form: answered from the file that the
// manual's rule opened, so that a link swapped after the check cannot lead the read elsewhere. A
// refused file and one missing in the manual end in errors that LoadFailed tells apart.
extern "C" void ManualFileAsked(WebKitURISchemeRequest* request, gpointer) {
    const std::string address = ViewerFileAddress(webkit_uri_scheme_request_get_uri(request));
    HeldFile held;
    const ManualFileVerdict verdict =
        CheckManualFileAddress(address, GuardedFolders, &held).Verdict;
    const int file =
        verdict == ManualFileVerdict::Allowed ? static_cast<int>(held.OpenForReading()) : -1;
    struct stat info {};
    if (verdict != ManualFileVerdict::Allowed || fstat(file, &info) != 0) {
        if (file >= 0) {
            close(file);
        }
        GError* error =
            verdict == ManualFileVerdict::Missing
                ? g_error_new(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "%s",
                              address.c_str())
                : g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "%s", address.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The type by the name asked for, as the engine gives a local file's.
    const std::string path = address.substr(0, address.find_first_of("?#"));
    gchar* guessed = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    gchar* type = g_content_type_get_mime_type(guessed);
    GInputStream* stream = g_unix_input_stream_new(file, TRUE);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(info.st_size), type);
    g_object_unref(stream);
    g_free(type);
    g_free(guessed);
}

// Each page process runs in the engine's sandbox, which sees none of the user's files: the page
// guard's folder is the one folder of the viewer's it is given (read-only), since local files
// reach pages through the viewer's own scheme. Where the kernel cannot make the sandbox, pages
// run without it, as they must to be shown at all, and the viewer says so on its error output.
void EnterSandbox(WebKitWebContext* context) {
    if (!SandboxAvailable()) {
        std::fputs("sorvhelp: the kernel refuses the browser engine's sandbox (no user or process "
                   "namespaces here); pages run without it\n",
                   stderr);
        return;
    }
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_add_path_to_sandbox(context, GuardFolder.c_str(), TRUE);
}

// The engine keeps what pages store (cache, cookies, local storage, HSTS) in memory only, so that
// the viewer writes nothing outside its data folder. wxWebView 3.2 makes its engine in the
// default, disk-backed context, so the engine's class is made to construct every view of this
// process in a context of its own that keeps nothing on disk, whose page processes carry the
// page guard. The engine's own memory limit (WebKitMemoryPressureSettings) is not set: its check
// runs on the page's thread, which a frozen script holds, and at one check a second it cost an
// idle page process about 16 ms a second; the view reads the process's memory from outside instead.
WebKitWebContext* MemoryOnlyContext() {
    static WebKitWebContext* const context = [] {
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
        auto* made = WEBKIT_WEB_CONTEXT(
            g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
        g_object_unref(data);
        EnterSandbox(made);
        g_signal_connect(made, "initialize-web-extensions", G_CALLBACK(InitializePageGuard),
                         nullptr);
        const std::string manualScheme(ManualFileScheme);
        webkit_web_context_register_uri_scheme(made, manualScheme.c_str(), ManualFileAsked, nullptr,
                                               nullptr);
        // Local as file: is: a page of the web cannot draw on it or go to it.
        // Local as file: is: a page of the web cannot draw on it or go to it, and a page of the
        // manual can still name its files by their file: addresses.
        webkit_security_manager_register_uri_scheme_as_local(
            webkit_web_context_get_security_manager(made), manualScheme.c_str());
        return made;
    }();
    return context;
}

// The kernel keeps 15 characters of a command's name.
constexpr char PageProcessName[] = "WebKitWebProces";
constexpr char NetworkProcessName[] = "WebKitNetworkPr";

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

// The page guard lies in its own folder beside this module; without it no page is shown, since
// nothing would hold the engine to the manual's files.
std::string PageGuardFolderBesideModule() {
    Dl_info module{};
    if (dladdr(reinterpret_cast<const void*>(&SorvHelpEngine), &module) == 0 ||
        module.dli_fname == nullptr) {
        throw std::runtime_error("The browser engine's folder cannot be found.");
    }
    std::string folder = module.dli_fname;
    folder = folder.substr(0, folder.rfind('/') + 1) + PageGuardFolder;
    if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
        throw std::runtime_error("The browser engine's page guard is missing: " + folder);
    }
    return folder;
}

wxWebView* NewEngine(wxWindow* parent, const EngineHandlers& handlers) {
    if (ConstructWebView == nullptr) {
        GuardFolder = PageGuardFolderBesideModule();
        GuardedFolders = handlers.LocalFiles;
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

// What the module keeps for one engine, gone with it: the handlers, the texts whose matches are
// being counted (the engine counts in order), the page and network processes' generations (an
// answer from an ended process is no answer), the print dialog, and what cancels the engine's
// calls still under way once the engine goes.
struct EngineState {
    explicit EngineState(const EngineHandlers& handlers) : Handlers(handlers) {}
    ~EngineState() {
        g_cancellable_cancel(Cancel);
        g_object_unref(Cancel);
        if (PrintDialog != nullptr) {
            gtk_widget_destroy(PrintDialog);
        }
    }
    EngineHandlers Handlers;
    std::deque<wxString> Counting;
    unsigned Generation = 0;
    unsigned NetworkGeneration = 0;
    // The page process, as its guard named it, and the network process, as found among this
    // process's descendants, for the watch's looks.
    ProcessLook PageProcess;
    ProcessLook NetworkProcess;
    // When the network process was last looked for, while none is known.
    gint64 NetworkLookedFor = 0;
    GCancellable* Cancel = g_cancellable_new();
    GtkWidget* PrintDialog = nullptr;
};

extern "C" void ForgetState(gpointer data) {
    delete static_cast<EngineState*>(data);
}

constexpr const char* StateKey = "sorvhelp-state";

// The engine's state, made at the first call and gone with the engine.
EngineState* KeptState(WebKitWebView* engine, const EngineHandlers& handlers) {
    if (auto* kept = static_cast<EngineState*>(g_object_get_data(G_OBJECT(engine), StateKey))) {
        return kept;
    }
    auto* kept = new EngineState(handlers);
    g_object_set_data_full(G_OBJECT(engine), StateKey, kept, ForgetState);
    return kept;
}

EngineState& StateOf(wxWebView& view) {
    return *static_cast<EngineState*>(
        g_object_get_data(G_OBJECT(view.GetNativeBackend()), StateKey));
}

WebKitWebView* EngineOf(wxWebView& view) {
    return static_cast<WebKitWebView*>(view.GetNativeBackend());
}

EngineHandlers& HandlersOf(gpointer data) {
    return static_cast<EngineState*>(data)->Handlers;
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

// A key the page leaves alone comes back from the engine once the page has answered it, and the
// engine passes on the next key that reaches the view unseen, as if it were that one coming back.
// A modifier pressed for one of the reader's keys (the Ctrl of Ctrl+F) comes back after the key has
// moved the focus away, so that the first key after the find bar closed would be lost: a modifier
// alone means nothing to a help page, and the page never gets it.
extern "C" gboolean KeyPressed(GtkWidget*, GdkEventKey* key, gpointer data) {
    if (key->is_modifier) {
        return TRUE;
    }
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = ToolkitKeyCode(key->keyval);
    event.SetControlDown((key->state & GDK_CONTROL_MASK) != 0);
    event.SetShiftDown((key->state & GDK_SHIFT_MASK) != 0);
    event.SetAltDown((key->state & GDK_MOD1_MASK) != 0);
    event.SetTimestamp(key->time);
    return event.m_keyCode != WXK_NONE && HandlersOf(data).KeyPressed(event);
}

extern "C" gboolean ButtonPressed(GtkWidget*, GdkEventButton* button, gpointer data) {
    if (button->type != GDK_BUTTON_PRESS || (button->button != 8 && button->button != 9)) {
        return FALSE;
    }
    HandlersOf(data).HistoryButton(button->button == 9);
    return TRUE;
}

extern "C" GtkWidget* WindowOpenAsked(WebKitWebView*, WebKitNavigationAction* action,
                                      gpointer data) {
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    HandlersOf(data).NewWindowAsked(wxString::FromUTF8(ViewerFileAddress(uri)));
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

// A local file the viewer refused fails with PERMISSION_DENIED and is shown refused at its own
// address; a local file that the engine stopped on its own way (a site's redirect to a file, say)
// is shown refused when the rule refuses it. The page shown keeps the address the view holds.
extern "C" gboolean LoadFailed(WebKitWebView* engine, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer data) {
    EngineState& state = *static_cast<EngineState*>(data);
    const std::string shown = ViewerFileAddress(uri);
    PageTrouble trouble = PageTrouble::NotThere;
    if (g_ascii_strncasecmp(shown.c_str(), "file:", 5) == 0 &&
        (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED) ||
         CheckManualFileAddress(shown, state.Handlers.LocalFiles).Verdict ==
             ManualFileVerdict::Refused)) {
        trouble = PageTrouble::Refused;
    } else if (!ShowsAsFailure(error)) {
        return FALSE;
    }
    const std::optional<std::string> page =
        state.Handlers.ErrorPage(wxString::FromUTF8(shown), trouble);
    if (page) {
        const std::string held = EngineFileAddress(shown);
        webkit_web_view_load_alternate_html(engine, page->c_str(), held.c_str(), held.c_str());
    }
    return TRUE;
}

void FinishOwnPage(WebKitURISchemeRequest* request, const std::optional<std::string>& page) {
    if (!page) {
        GError* error = g_error_new(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST,
                                    "%s", webkit_uri_scheme_request_get_uri(request));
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

bool SameDocument(const gchar* a, const gchar* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    const std::string_view first(a);
    const std::string_view second(b);
    return first.substr(0, first.find('#')) == second.substr(0, second.find('#'));
}

// wxWebView 3.2 registers its handlers' schemes in the default context, which this engine does
// not use, so the viewer's own scheme is served here. It answers only the document the view
// itself is loading (the viewer's load, Back, Next, a reload), never a frame's, a script's or a
// resource's request, whose address is not the view's; the page is made off the toolkit's
// thread and the request answered when it is done.
extern "C" void OwnPageAsked(WebKitURISchemeRequest* request, gpointer data) {
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    WebKitWebView* engine = webkit_uri_scheme_request_get_web_view(request);
    if (engine == nullptr || !SameDocument(uri, webkit_web_view_get_uri(engine))) {
        FinishOwnPage(request, std::nullopt);
        return;
    }
    g_object_ref(request);
    HandlersOf(data).OwnPageAsked(wxString::FromUTF8(uri),
                                  [request](std::optional<std::string> page) {
                                      FinishOwnPage(request, page);
                                      g_object_unref(request);
                                  });
}

// One item of the context menu, for as long as its action lives.
struct MenuChoice {
    EngineHandlers* Handlers;
    WebKitWebView* Engine;
    MenuItem Item;
    std::string Link;
};

extern "C" void MenuItemActivated(GSimpleAction*, GVariant*, gpointer data) {
    const auto* choice = static_cast<MenuChoice*>(data);
    switch (choice->Item.Edit) {
    case EngineEdit::Copy:
        webkit_web_view_execute_editing_command(choice->Engine, WEBKIT_EDITING_COMMAND_COPY);
        break;
    case EngineEdit::SelectAll:
        webkit_web_view_execute_editing_command(choice->Engine, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
    case EngineEdit::CopyLink:
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), choice->Link.c_str(),
                               -1);
        break;
    case EngineEdit::None:
        choice->Handlers->MenuChosen(choice->Item.Key);
    }
}

extern "C" void ForgetMenuChoice(gpointer data, GClosure*) {
    delete static_cast<MenuChoice*>(data);
}

extern "C" gboolean ContextMenuAsked(WebKitWebView* engine, WebKitContextMenu* menu, GdkEvent*,
                                     WebKitHitTestResult* hit, gpointer data) {
    auto* handlers = &HandlersOf(data);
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
            new MenuChoice{handlers, engine, item,
                           link != nullptr ? ViewerFileAddress(link) : std::string()},
            ForgetMenuChoice, GConnectFlags());
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                             G_ACTION(action), item.Label.utf8_str(), nullptr));
        g_object_unref(action);
    }
    return FALSE;
}

extern "C" void ProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                             gpointer data) {
    EngineState& state = *static_cast<EngineState*>(data);
    ++state.Generation;
    state.PageProcess.Forget();
    // Counts asked of the ended process never come.
    state.Counting.clear();
    const PageProcessWatchdog::Ending why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                ? PageProcessWatchdog::Ending::OverMemoryLimit
                                            : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API
                                                ? PageProcessWatchdog::Ending::ByViewer
                                                : PageProcessWatchdog::Ending::Crashed;
    state.Handlers.ProcessEnded(why);
}

// Only a page process this one started, whose guard speaks for it, is taken as the page process:
// the guard gives its pid and pid namespace as it sees them, which a sandbox of its own makes
// other than this process sees.
extern "C" gboolean MessageReceived(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    if (std::strcmp(webkit_user_message_get_name(message), PageProcessMessage) != 0) {
        return FALSE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(xt)"))) {
        gint64 reported = 0;
        guint64 pidNamespace = 0;
        g_variant_get(parameters, "(xt)", &reported, &pidNamespace);
        EngineState& state = *static_cast<EngineState*>(data);
        const pid_t process =
            DescendantKnownAs(PageProcessName, static_cast<pid_t>(reported), pidNamespace);
        if (process != 0 && state.PageProcess.Open(process)) {
            state.Handlers.ProcessStarted();
        }
    }
    return TRUE;
}

extern "C" void MatchesCounted(WebKitFindController*, guint count, gpointer data) {
    EngineState& state = *static_cast<EngineState*>(data);
    if (state.Counting.empty()) {
        return;
    }
    const wxString text = state.Counting.front();
    state.Counting.pop_front();
    state.Handlers.FindCounted(text, static_cast<int>(count));
}

void TakeInputBeforeEngine(wxWebView& view, const EngineHandlers& handlers) {
    auto* engine = static_cast<WebKitWebView*>(view.GetNativeBackend());
    EngineState* kept = KeptState(engine, handlers);
    g_signal_connect(engine, "key-press-event", G_CALLBACK(KeyPressed), kept);
    g_signal_connect(engine, "button-press-event", G_CALLBACK(ButtonPressed), kept);
    const guint create = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
    g_signal_handlers_disconnect_matched(
        engine, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), create, 0,
        nullptr, nullptr, &view);
    g_signal_connect(engine, "create", G_CALLBACK(WindowOpenAsked), kept);
    g_signal_connect(engine, "load-failed", G_CALLBACK(LoadFailed), kept);
    g_signal_connect(engine, "context-menu", G_CALLBACK(ContextMenuAsked), kept);
    g_signal_connect(engine, "web-process-terminated", G_CALLBACK(ProcessEnded), kept);
    g_signal_connect(engine, "user-message-received", G_CALLBACK(MessageReceived), kept);
    ShowScriptDialogsInOwnBoxes(engine, kept->Handlers.ScriptDialog);
    g_signal_connect(webkit_web_view_get_find_controller(engine), "counted-matches",
                     G_CALLBACK(MatchesCounted), kept);
    webkit_web_context_register_uri_scheme(webkit_web_view_get_context(engine),
                                           std::string(SearchScheme).c_str(), OwnPageAsked, kept,
                                           nullptr);
}

// Local files are the manual's rule's, applied where the viewer answers them (ManualFileAsked),
// so that a refused page shows the error page in its own frame. The viewer's own scheme is loaded
// only as the view's own document: by the viewer (the view's address is then already the one
// asked), Back, Next or a reload, never by a page's link, script or frame.
extern "C" gboolean LoadDecided(WebKitWebView* engine, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = ViewerFileAddress(uri);
    bool allowed = true;
    if (IsSearchSchemeAddress(uri)) {
        const WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
        allowed =
            type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            (how == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || how == WEBKIT_NAVIGATION_TYPE_RELOAD ||
             SameDocument(uri, webkit_web_view_get_uri(engine)));
    } else if (g_ascii_strncasecmp(address.c_str(), "file:", 5) != 0) {
        allowed = HandlersOf(data).MayLoad(wxString::FromUTF8(address));
    }
    if (allowed) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void RefuseLoadsNotAllowed(wxWebView& view, const EngineHandlers& handlers) {
    auto* engine = static_cast<WebKitWebView*>(view.GetNativeBackend());
    g_signal_connect(engine, "decide-policy", G_CALLBACK(LoadDecided), KeptState(engine, handlers));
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

void ClearSelection(WebKitWebView* engine, EngineState& state) {
    webkit_web_view_evaluate_javascript(engine, "window.getSelection().removeAllRanges()", -1,
                                        nullptr, nullptr, state.Cancel, nullptr, nullptr);
}

// The engine's find controller, which counts and finds in the page process and reports back;
// wxWebView 3.2's own find waits for the count in a loop of its own.
void Find(wxWebView& view, const wxString& text, FindStep step) {
    WebKitWebView* engine = EngineOf(view);
    EngineState& state = StateOf(view);
    WebKitFindController* finder = webkit_web_view_get_find_controller(engine);
    const guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    switch (step) {
    case FindStep::Clear:
        webkit_find_controller_search_finish(finder);
        ClearSelection(engine, state);
        break;
    case FindStep::New:
        webkit_find_controller_search_finish(finder);
        if (text.empty()) {
            ClearSelection(engine, state);
            state.Handlers.FindCounted(text, 0);
            break;
        }
        state.Counting.push_back(text);
        webkit_find_controller_count_matches(finder, text.utf8_str(), options, G_MAXUINT);
        webkit_find_controller_search(finder, text.utf8_str(), options, G_MAXUINT);
        break;
    case FindStep::Next:
        webkit_find_controller_search_next(finder);
        break;
    case FindStep::Previous:
        webkit_find_controller_search_previous(finder);
        break;
    }
}

// A probe to the page or the network process and the generation of the process it went to: its
// answer, or its error alike (a process that ended fails it), counts only from that process.
struct ProbeSent {
    EngineState* State;
    unsigned Generation;
};

extern "C" void ProbeAnswered(GObject* engine, GAsyncResult* result, gpointer data) {
    const ProbeSent sent = *static_cast<ProbeSent*>(data);
    delete static_cast<ProbeSent*>(data);
    GError* error = nullptr;
    if (WebKitUserMessage* reply =
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(engine), result, &error)) {
        g_object_unref(reply);
    }
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (!cancelled && sent.Generation == sent.State->Generation) {
        sent.State->Handlers.Answered();
    }
}

// A message the page guard answers on the page process's main thread; a script would be cheap
// too, but the engine draws the page again after each one it runs.
void Probe(wxWebView& view) {
    EngineState& state = StateOf(view);
    // A page waiting for the reader's answer in a box of the viewer's cannot answer, and is not
    // frozen: the box answers for it.
    if (ScriptDialogOpen(EngineOf(view))) {
        state.Handlers.Answered();
        return;
    }
    webkit_web_view_send_message_to_page(
        EngineOf(view), webkit_user_message_new(ProbeMessage, nullptr), state.Cancel, ProbeAnswered,
        new ProbeSent{&state, state.Generation});
}

void EndProcess(wxWebView& view) {
    webkit_web_view_terminate_web_process(EngineOf(view));
}

std::optional<std::chrono::nanoseconds> PageProcessCpu(wxWebView& view) {
    return StateOf(view).PageProcess.Cpu();
}

std::optional<std::uint64_t> PageProcessMemory(wxWebView& view) {
    return StateOf(view).PageProcess.Resident();
}

// The engine names no network process: it is the one among this process's descendants, looked
// for at most once a second while none is known (one a context, and the viewer has one context).
ProcessLook& NetworkProcessOf(wxWebView& view) {
    EngineState& state = StateOf(view);
    if (state.NetworkProcess.Pid() == 0 &&
        g_get_monotonic_time() - state.NetworkLookedFor >= G_USEC_PER_SEC) {
        state.NetworkLookedFor = g_get_monotonic_time();
        const std::vector<pid_t> found = DescendantsNamed(NetworkProcessName);
        if (!found.empty() && state.NetworkProcess.Open(found.front())) {
            state.Handlers.NetworkStarted();
        }
    }
    return state.NetworkProcess;
}

std::optional<std::chrono::nanoseconds> NetworkProcessCpu(wxWebView& view) {
    ProcessLook& network = NetworkProcessOf(view);
    std::optional<std::chrono::nanoseconds> cpu = network.Cpu();
    if (!cpu) {
        // Gone: the engine starts another when a page needs it.
        network.Forget();
    }
    return cpu;
}

std::optional<std::uint64_t> NetworkProcessMemory(wxWebView& view) {
    return NetworkProcessOf(view).Resident();
}

extern "C" void NetworkProbeAnswered(GObject* manager, GAsyncResult* result, gpointer data) {
    const ProbeSent sent = *static_cast<ProbeSent*>(data);
    delete static_cast<ProbeSent*>(data);
    GError* error = nullptr;
    GList* found = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager),
                                                            result, &error);
    g_list_free_full(found, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (!cancelled && sent.Generation == sent.State->NetworkGeneration) {
        sent.State->Handlers.NetworkAnswered();
    }
}

// The list of the session's cookies, which the network process keeps and answers from its main
// thread.
void ProbeNetwork(wxWebView& view) {
    EngineState& state = StateOf(view);
    webkit_website_data_manager_fetch(
        webkit_web_context_get_website_data_manager(webkit_web_view_get_context(EngineOf(view))),
        WEBKIT_WEBSITE_DATA_COOKIES, state.Cancel, NetworkProbeAnswered,
        new ProbeSent{&state, state.NetworkGeneration});
}

void EndNetworkProcess(wxWebView& view) {
    EngineState& state = StateOf(view);
    ++state.NetworkGeneration;
    if (state.NetworkProcess.Pid() != 0) {
        KillDescendant(state.NetworkProcess.Pid());
    } else {
        for (pid_t pid : DescendantsNamed(NetworkProcessName)) {
            KillDescendant(pid);
        }
    }
    state.NetworkProcess.Forget();
}

// A process left stopped would stay for good: the engine's processes end on their own once this
// one's connections close, but only if they run.
void EndEveryProcess() {
    for (pid_t pid : DescendantsNamed("WebKit")) {
        KillDescendant(pid);
    }
}

void ShowInPlaceOf(wxWebView& view, const std::string& html, const wxString& url) {
    const std::string held = EngineFileAddress(url.utf8_string());
    webkit_web_view_load_alternate_html(EngineOf(view), html.c_str(), held.c_str(), held.c_str());
}

// wxWebView 3.2 runs the engine's print dialog in a loop of its own, which a close cannot end; the
// viewer's dialog is its own, goes with the window, and prints through the engine once answered.
extern "C" void PrintAnswered(GtkDialog* dialog, gint response, gpointer data) {
    auto* engine = static_cast<WebKitWebView*>(data);
    EngineState& state = *static_cast<EngineState*>(g_object_get_data(G_OBJECT(engine), StateKey));
    if (response == GTK_RESPONSE_OK) {
        WebKitPrintOperation* print = webkit_print_operation_new(engine);
        GtkPrintSettings* settings =
            gtk_print_unix_dialog_get_settings(GTK_PRINT_UNIX_DIALOG(dialog));
        webkit_print_operation_set_print_settings(print, settings);
        g_object_unref(settings);
        webkit_print_operation_set_page_setup(
            print, gtk_print_unix_dialog_get_page_setup(GTK_PRINT_UNIX_DIALOG(dialog)));
        // The operation keeps itself until the engine has printed.
        g_signal_connect(print, "finished", G_CALLBACK(g_object_unref), nullptr);
        webkit_print_operation_print(print);
    }
    state.PrintDialog = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void Print(wxWebView& view) {
    WebKitWebView* engine = EngineOf(view);
    EngineState& state = StateOf(view);
    if (state.PrintDialog != nullptr) {
        gtk_window_present(GTK_WINDOW(state.PrintDialog));
        return;
    }
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(engine));
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, GTK_WINDOW(window));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        GTK_PRINT_UNIX_DIALOG(dialog),
        static_cast<GtkPrintCapabilities>(
            GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS |
            GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
            GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
            GTK_PRINT_CAPABILITY_SCALE));
    g_signal_connect(dialog, "response", G_CALLBACK(PrintAnswered), engine);
    state.PrintDialog = dialog;
    gtk_widget_show(dialog);
}

void CloseDialogs(wxWebView& view) {
    CloseScriptDialog(EngineOf(view));
}

wxWebView* CreateEngine(wxWindow* parent, const EngineHandlers& handlers) {
    wxWebView* engine = NewEngine(parent, handlers);
    BindEngineEvents(*engine, handlers);
    TakeInputBeforeEngine(*engine, handlers);
    RefuseLoadsNotAllowed(*engine, handlers);
    return engine;
}

} // namespace

extern "C" const EngineEntry SorvHelpEngine = {&CreateEngine,
                                               &FocusPage,
                                               &StandOutCurrentMatch,
                                               &Find,
                                               &Probe,
                                               &EndProcess,
                                               &PageProcessCpu,
                                               &PageProcessMemory,
                                               &NetworkProcessCpu,
                                               &NetworkProcessMemory,
                                               &ProbeNetwork,
                                               &EndNetworkProcess,
                                               &EndEveryProcess,
                                               &ShowInPlaceOf,
                                               &Print,
                                               &CloseDialogs};
