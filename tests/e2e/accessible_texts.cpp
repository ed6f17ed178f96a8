// Prints, one a line, the text of every label and button that a program shows on the screen, as
// the desktop's accessibility bus reports them: what a screen reader would read out. Usage:
// accessible_texts PID; the bus is the one of DBUS_SESSION_BUS_ADDRESS.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool IsShowing(AtspiAccessible* accessible) {
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    const bool showing = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states != nullptr) {
        g_object_unref(states);
    }
    return showing;
}

// The page's own content belongs to the engine's process and is left out.
void PrintTexts(AtspiAccessible* accessible) {
    const AtspiRole role = atspi_accessible_get_role(accessible, nullptr);
    if (role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_EMBEDDED || !IsShowing(accessible)) {
        return;
    }
    if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_PUSH_BUTTON) {
        gchar* name = atspi_accessible_get_name(accessible, nullptr);
        std::printf("%s\n", name != nullptr ? name : "");
        g_free(name);
    }
    const gint children = atspi_accessible_get_child_count(accessible, nullptr);
    for (gint i = 0; i < children; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr)) {
            PrintTexts(child);
            g_object_unref(child);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || atspi_init() < 0) {
        return 2;
    }
    const guint pid = static_cast<guint>(std::atoi(argv[1]));
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < applications; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (application == nullptr) {
            continue;
        }
        if (atspi_accessible_get_process_id(application, nullptr) == pid) {
            const gint windows = atspi_accessible_get_child_count(application, nullptr);
            for (gint w = 0; w < windows; ++w) {
                if (AtspiAccessible* window =
                        atspi_accessible_get_child_at_index(application, w, nullptr)) {
                    PrintTexts(window);
                    g_object_unref(window);
                }
            }
        }
        g_object_unref(application);
    }
    return 0;
}
