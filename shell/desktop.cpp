/*
 * Adjusts window position and button padding under GTK; on other platforms both functions do
 * nothing.
 */
#include "shell/desktop.h"

#if defined(__WXGTK__)
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#endif

void KeepPositionWhenMapped(wxTopLevelWindow& window) {
#if defined(__WXGTK__) && defined(GDK_WINDOWING_X11)
    GdkWindow* realized = gtk_widget_get_window(window.GetHandle());
    // Before realization there is no GDK window to move, and one already visible keeps its place.
    if (realized != nullptr && GDK_IS_X11_WINDOW(realized) && !gdk_window_is_visible(realized)) {
        const wxPoint position = window.GetPosition();
        gdk_window_move(realized, position.x, position.y);
    }
#else
    (void)window;
#endif
}

void UseCompactButtons() {
#if defined(__WXGTK__)
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        style, "button { padding: 0px 3px; min-height: 0px; min-width: 0px; }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so only this function's is dropped.
    g_object_unref(style);
#endif
}
