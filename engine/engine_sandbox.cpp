/*
 * Finds out by trial whether bubblewrap can build the sandbox's namespaces: it runs /bin/true
 * inside them, with output discarded, and takes a zero exit as yes.
 */
#include "engine/engine_sandbox.h"

#include <glib.h>

bool SandboxAvailable() {
    // A static local is initialised by the first call alone, even with several threads, so later
    // calls return that first answer without spawning again.
    static const bool available = [] {
        gchar* bwrap = g_find_program_in_path("bwrap");
        if (bwrap == nullptr) {
            return false;
        }
        // The namespaces the engine asks for its page processes.
        const gchar* argv[] = {bwrap,
                               "--unshare-pid",
                               "--unshare-net",
                               "--unshare-ipc",
                               "--unshare-uts",
                               "--ro-bind",
                               "/",
                               "/",
                               "--die-with-parent",
                               "--",
                               "/bin/true",
                               nullptr};
        gint status = 1;
        const gboolean ran = g_spawn_sync(
            nullptr, const_cast<gchar**>(argv), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, nullptr, nullptr, &status, nullptr);
        // argv points at this string, so it is freed only after the spawn.
        g_free(bwrap);
        // status holds a wait status only when the spawn worked, so ran is tested first.
        return ran && g_spawn_check_wait_status(status, nullptr);
    }();
    return available;
}
