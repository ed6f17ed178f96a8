#pragma once

#include "channel/command_file_watch.h"

#include <wx/event.h>

#include <memory>
#include <string>

// Sent to the window when the command file may have arrived: once when the watch starts, for a
// file that came before it, and then at each arrival the watch sees.
wxDECLARE_EVENT(CommandFileArrivedEvent, wxCommandEvent);

// Hooks a CommandFileWatch into the toolkit's event loop. Where the loop cannot wait on the
// watch's descriptor, or the watch is inactive, only the start event is sent.
class TCommandWatch {
  public:
    TCommandWatch() = default;
    ~TCommandWatch() { Stop(); }
    TCommandWatch(const TCommandWatch&) = delete;
    TCommandWatch& operator=(const TCommandWatch&) = delete;

    void Start(wxEvtHandler& target, const std::string& commandFilePath);
    // No event is sent after this, the start event included.
    void Stop();

  private:
    void DescriptorReady();
    void SendArrived();

    wxEvtHandler* Target = nullptr;
    // Holds the start event until the loop runs; destroyed, it drops it.
    wxEvtHandler StartQueue;
    std::unique_ptr<CommandFileWatch> Watch;
    unsigned int LoopSource = 0;
};
