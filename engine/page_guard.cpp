#include "engine/page_guard.h"

#include "common/manual_files.h"
#include "engine/quiet_log.h"

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

extern "C" gboolean RequestAsked(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*,
                                 gpointer) {
    const gchar* uri = webkit_uri_request_get_uri(request);
    if (uri != nullptr && g_ascii_strncasecmp(uri, "file:", 5) == 0) {
        webkit_uri_request_set_uri(request, EngineFileAddress(uri).c_str());
    }
    return FALSE;
}

extern "C" gboolean MessageReceived(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), ProbeMessage) != 0) {
        return FALSE;
    }
    webkit_user_message_send_reply(message, webkit_user_message_new(ProbeMessage, nullptr));
    return TRUE;
}

// The view reads the page process's memory from outside, which a frozen script cannot stop; it
// learns the process from here.
extern "C" void PageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(RequestAsked), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(MessageReceived), nullptr);
    struct stat pidNamespace {};
    if (stat("/proc/self/ns/pid", &pidNamespace) != 0) {
        pidNamespace.st_ino = 0;
    }
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(PageProcessMessage,
                                g_variant_new("(xt)", static_cast<gint64>(getpid()),
                                              static_cast<guint64>(pidNamespace.st_ino))),
        nullptr, nullptr, nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    KeepLibraryNoticesQuiet();
    g_signal_connect(extension, "page-created", G_CALLBACK(PageCreated), nullptr);
}
