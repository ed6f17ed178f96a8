/*
 * Turns arrivals of a command file into window events. Starting queues one event for the loop and,
 * on Linux with GTK, has the loop wait on a descriptor; a wake-up sends an event only if the watch
 * confirms the file. Both routes end in one sender, which does nothing once the target is cleared.
 */
#include "shell/command_watch.h"

#if defined(__WXGTK__) && defined(__linux__)
#include <glib-unix.h>
#define SORVHELP_LOOP_WAITS_ON_DESCRIPTORS 1
#endif

wxDEFINE_EVENT(CommandFileArrivedEvent, wxCommandEvent);

void TCommandWatch::Start(wxEvtHandler& target, const std::string& commandFilePath) {
    Stop();
    Target = &target;
    StartQueue.CallAfter([this] { SendArrived(); });
#ifdef SORVHELP_LOOP_WAITS_ON_DESCRIPTORS
    Watch = std::make_unique<CommandFileWatch>(commandFilePath);
    if (Watch->Descriptor() >= 0) {
        auto ready = [](gint, GIOCondition, gpointer watch) -> gboolean {
            static_cast<TCommandWatch*>(watch)->DescriptorReady();
            return G_SOURCE_CONTINUE;
        };
        LoopSource = g_unix_fd_add(Watch->Descriptor(), G_IO_IN, ready, this);
    }
#else
    (void)commandFilePath;
#endif
}

void TCommandWatch::Stop() {
#ifdef SORVHELP_LOOP_WAITS_ON_DESCRIPTORS
    // The loop source goes before the watch, because its callback uses the watch and its
    // descriptor.
    if (LoopSource != 0) {
        g_source_remove(LoopSource);
        LoopSource = 0;
    }
#endif
    Watch.reset();
    Target = nullptr;
}

void TCommandWatch::DescriptorReady() {
    if (Watch->CommandFileArrived()) {
        SendArrived();
    }
}

void TCommandWatch::SendArrived() {
    if (Target != nullptr) {
        wxCommandEvent arrived(CommandFileArrivedEvent);
        Target->SafelyProcessEvent(arrived);
    }
}
