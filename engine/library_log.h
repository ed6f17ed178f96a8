#pragma once

#include <glib.h>

// The program writes no log: the libraries' warnings and notices (the toolkit's web extension it
// does not use, a printer search without a system bus, the engine's inspector out of a page
// process's sandbox) are not for the reader, and show only with G_MESSAGES_DEBUG set; criticals
// and errors, which mean a fault, still go to the terminal. Used by the viewer and, for each page
// process, by the page guard.
extern "C" inline GLogWriterOutput WriteLibraryLog(GLogLevelFlags level, const GLogField* fields,
                                                   gsize count, gpointer data) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) == 0 &&
        g_getenv("G_MESSAGES_DEBUG") == nullptr) {
        return G_LOG_WRITER_HANDLED;
    }
    return g_log_writer_default(level, fields, count, data);
}
