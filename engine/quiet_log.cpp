/*
 * Replaces GLib's log writer for the whole process with WriteLog, which reports unwanted messages
 * as handled without printing them and leaves the rest to GLib's default writer.
 */
#include "engine/quiet_log.h"

#include <glib.h>

namespace {

extern "C" GLogWriterOutput WriteLog(GLogLevelFlags level, const GLogField* fields, gsize count,
                                     gpointer data) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) == 0 &&
        g_getenv("G_MESSAGES_DEBUG") == nullptr) {
        return G_LOG_WRITER_HANDLED;
    }
    return g_log_writer_default(level, fields, count, data);
}

} // namespace

void KeepLibraryNoticesQuiet() {
    // GLib allows a writer to be set only once per process.
    g_log_set_writer_func(WriteLog, nullptr, nullptr);
}
