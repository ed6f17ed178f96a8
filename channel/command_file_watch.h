#pragma once

#include <string>
#include <string_view>

// Tells, sooner than a timer could, that a command file may have arrived: an inotify watch on its
// folder for files closed after writing or renamed into it. A file is never reported while it is
// still being written in place, as a creation alone is not reported. Where no watch can be set up
// (another system, a folder that cannot be watched, no descriptors left) the watch is inactive
// and reports nothing; the regular poll still takes every command.
class CommandFileWatch {
  public:
    CommandFileWatch() = default;
    explicit CommandFileWatch(const std::string& commandFilePath);
    ~CommandFileWatch();
    CommandFileWatch(const CommandFileWatch&) = delete;
    CommandFileWatch& operator=(const CommandFileWatch&) = delete;

    // The descriptor to wait on for reading; -1 when the watch is inactive.
    int Descriptor() const { return Fd; }
    // Reads every event waiting, without blocking; true when one of them may concern the command
    // file (an overflowed event queue counts as one).
    bool CommandFileArrived();

  private:
    int Fd = -1;
    std::string Name;
};
