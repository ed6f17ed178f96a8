#include "shell/desktop.h"

#if defined(__WXGTK__)
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#endif

void KeepPositionWhenMapped(wxTopLevelWindow& window) {
#if defined(__WXGTK__) && defined(GDK_WINDOWING_X11)
    GdkWindow* realized = gtk_widget_get_window(window.GetHandle());
    if (realized != nullptr && GDK_IS_X11_WINDOW(realized) && !gdk_window_is_visible(realized)) {
        const wxPoint position = window.GetPosition();
        gdk_window_move(realized, position.x, position.y);
    }
#else
    (void)window;
#endif
}
