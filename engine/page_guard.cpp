/*
 * Runs inside the engine's page process and screens what its pages ask for. The initialiser fills
 * Manual and then connects PageCreated, which hooks each new page's requests and messages and
 * reports the process to the view. From then on RequestAsked checks file: addresses against
 * Manual, and MessageReceived answers the view's probe.
 */
#include "engine/page_guard.h"

#include "common/manual_files.h"
#include "engine/quiet_log.h"

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Filled by the initialiser before page-created is connected; the request handler only reads it.
ManualFolders Manual;

extern "C" gboolean RequestAsked(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*,
                                 gpointer) {
    const gchar* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr || g_ascii_strncasecmp(uri, "file:", 5) != 0 ||
        CheckManualFileAddress(uri, Manual).Verdict != ManualFileVerdict::Refused) {
        return FALSE;
    }
    const std::string refused = std::string(RefusedScheme) + ":" + uri;
    webkit_uri_request_set_uri(request, refused.c_str());
    // FALSE lets the request go on, now with its new address; TRUE would make the engine drop it.
    return FALSE;
}

extern "C" gboolean MessageReceived(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), ProbeMessage) != 0) {
        // FALSE leaves a message of another name to other handlers.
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
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(PageProcessMessage,
                                g_variant_new_int64(static_cast<gint64>(getpid()))),
        nullptr, nullptr, nullptr);
}

} // namespace

// The module passes the manual's folders and the program folder, as byte strings: "(aayay)".
extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* data) {
    KeepLibraryNoticesQuiet();
    auto* folders = const_cast<GVariant*>(data);
    // g_variant_get needs a value of the matching type, so null or other data is skipped and
    // Manual stays empty.
    if (folders != nullptr && g_variant_is_of_type(folders, G_VARIANT_TYPE("(aayay)"))) {
        GVariantIter* iter = nullptr;
        const gchar* programDir = nullptr;
        // The iterator and the "^ay" string are both allocated for the caller, hence the frees
        // below.
        g_variant_get(folders, "(aay^ay)", &iter, &programDir);
        for (const gchar* folder = nullptr; g_variant_iter_next(iter, "^ay", &folder);) {
            Manual.Folders.emplace_back(folder);
            g_free(const_cast<gchar*>(folder));
        }
        g_variant_iter_free(iter);
        Manual.ProgramDir = programDir;
        g_free(const_cast<gchar*>(programDir));
    }
    // Without the folders every local file is refused.
    g_signal_connect(extension, "page-created", G_CALLBACK(PageCreated), nullptr);
}
