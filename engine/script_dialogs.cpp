#include "engine/script_dialogs.h"

#include <string>

namespace {

constexpr const char* OpenBoxKey = "sorvhelp-script-box";

// A page's message is shown whole up to this many characters, which no help page's message nears;
// a longer one would make a box taller than any screen.
constexpr glong MessageLimit = 2000;

// What a box keeps until it is answered: the engine's dialog, which holds the page until it is
// closed, and the prompt's field.
struct OpenBox {
    WebKitWebView* Engine;
    WebKitScriptDialog* Dialog;
    GtkWidget* Entry;
};

extern "C" void BoxAnswered(GtkDialog* box, gint response, gpointer data) {
    auto* open = static_cast<OpenBox*>(data);
    const bool ok = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(open->Dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(open->Dialog, ok);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // A prompt cancelled answers null, as the engine's does when no text is set.
        if (ok) {
            webkit_script_dialog_prompt_set_text(open->Dialog,
                                                 gtk_entry_get_text(GTK_ENTRY(open->Entry)));
        }
        break;
    default:
        break;
    }
    g_object_set_data(G_OBJECT(open->Engine), OpenBoxKey, nullptr);
    webkit_script_dialog_close(open->Dialog);
    webkit_script_dialog_unref(open->Dialog);
    delete open;
    gtk_widget_destroy(GTK_WIDGET(box));
}

std::string Shortened(const gchar* message) {
    if (message == nullptr || !g_utf8_validate(message, -1, nullptr)) {
        return {};
    }
    if (g_utf8_strlen(message, -1) <= MessageLimit) {
        return message;
    }
    const gchar* end = g_utf8_offset_to_pointer(message, MessageLimit);
    return std::string(message, end) + "\u2026";
}

extern "C" gboolean ScriptDialogAsked(WebKitWebView* engine, WebKitScriptDialog* dialog,
                                      gpointer data) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    // One box at a time: a page cannot ask again before it has its answer.
    CloseScriptDialog(engine);
    const DialogTexts texts = (*static_cast<const std::function<DialogTexts()>*>(data))();
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(engine));
    GtkWidget* box = gtk_message_dialog_new(
        GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "%s", Shortened(webkit_script_dialog_get_message(dialog)).c_str());
    gtk_window_set_title(GTK_WINDOW(box), texts.Title.utf8_str());
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
        gtk_dialog_add_button(GTK_DIALOG(box), texts.Cancel.utf8_str(), GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(GTK_DIALOG(box), texts.Ok.utf8_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    auto* open = new OpenBox{engine, webkit_script_dialog_ref(dialog), nullptr};
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        open->Entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(open->Entry),
                           Shortened(webkit_script_dialog_prompt_get_default_text(dialog)).c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(open->Entry), TRUE);
        gtk_container_add(
            GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))),
            open->Entry);
    }
    g_signal_connect(box, "response", G_CALLBACK(BoxAnswered), open);
    g_object_set_data(G_OBJECT(engine), OpenBoxKey, box);
    gtk_widget_show_all(box);
    return TRUE;
}

} // namespace

void ShowScriptDialogsInOwnBoxes(WebKitWebView* engine, const std::function<DialogTexts()>& texts) {
    g_signal_connect(engine, "script-dialog", G_CALLBACK(ScriptDialogAsked),
                     const_cast<std::function<DialogTexts()>*>(&texts));
}

void CloseScriptDialog(WebKitWebView* engine) {
    if (auto* box = static_cast<GtkDialog*>(g_object_get_data(G_OBJECT(engine), OpenBoxKey))) {
        gtk_dialog_response(box, GTK_RESPONSE_CANCEL);
    }
}

bool ScriptDialogOpen(WebKitWebView* engine) {
    return g_object_get_data(G_OBJECT(engine), OpenBoxKey) != nullptr;
}
