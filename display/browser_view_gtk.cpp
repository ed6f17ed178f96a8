/*
 * Lets the program see keys, the mouse's history buttons and window.open requests before WebKitGTK
 * deals with them inside its own widget. TakeInputBeforeEngine connects C callbacks to signals of
 * the native view, so Engine must exist when it is called. The key and button callbacks receive
 * the browser as their data, the window callback the engine. Returning TRUE from the key or button
 * callback ends the signal, which keeps that input from the engine. On other platforms the method
 * does nothing.
 */
#include "display/browser_view.h"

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
    // Upper case comes first, so that f and F both give 70, the code of F.
    const gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
    return character >= 0x20 && character < 0x7F ? static_cast<int>(character) : WXK_NONE;
}

extern "C" gboolean KeyPressed(GtkWidget*, GdkEventKey* key, gpointer data) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = ToolkitKeyCode(key->keyval);
    event.SetControlDown((key->state & GDK_CONTROL_MASK) != 0);
    event.SetShiftDown((key->state & GDK_SHIFT_MASK) != 0);
    event.SetAltDown((key->state & GDK_MOD1_MASK) != 0);
    return event.m_keyCode != WXK_NONE && static_cast<TWebBrowser*>(data)->TakeReaderKey(event);
}

extern "C" gboolean ButtonPressed(GtkWidget*, GdkEventButton* button, gpointer data) {
    auto* browser = static_cast<TWebBrowser*>(data);
    // A double click sends GDK_2BUTTON_PRESS besides its two plain presses; counting it would move
    // through the history once too often.
    if (button->type != GDK_BUTTON_PRESS || (button->button != 8 && button->button != 9)) {
        return FALSE;
    }
    browser->AskHistory(button->button == 8 ? EVT_READER_BACK : EVT_READER_FORWARD);
    return TRUE;
}

extern "C" GtkWidget* WindowOpenAsked(WebKitWebView*, WebKitNavigationAction* action,
                                      gpointer data) {
    auto* view = static_cast<wxWebView*>(data);
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    wxWebViewEvent event(wxEVT_WEBVIEW_NEWWINDOW, view->GetId(), wxString::FromUTF8(uri),
                         wxString());
    event.SetEventObject(view);
    view->HandleWindowEvent(event);
    // Null tells WebKit that no view was made; the event has already carried the address to the
    // program.
    return nullptr;
}

} // namespace

void TWebBrowser::TakeInputBeforeEngine() {
    auto* engine = static_cast<WebKitWebView*>(Engine->GetNativeBackend());
    g_signal_connect(engine, "key-press-event", G_CALLBACK(KeyPressed), this);
    g_signal_connect(engine, "button-press-event", G_CALLBACK(ButtonPressed), this);
    const guint create = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
    g_signal_handlers_disconnect_matched(
        engine, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), create, 0,
        nullptr, nullptr, Engine);
    // Connected only after the disconnect, which matches on signal and data and would remove this
    // handler too.
    g_signal_connect(engine, "create", G_CALLBACK(WindowOpenAsked), Engine);
}

#else

void TWebBrowser::TakeInputBeforeEngine() {}

#endif
