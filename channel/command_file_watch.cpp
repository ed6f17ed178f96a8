/*
 * Turns inotify events on the command file's folder into a yes or no. The constructor opens the
 * descriptor and adds the watch, falling back to -1 if either fails, and CommandFileArrived
 * empties the queue. Outside Linux the same methods report nothing.
 */
#include "channel/command_file_watch.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

CommandFileWatch::CommandFileWatch(const std::string& commandFilePath) {
    const std::filesystem::path path(commandFilePath);
    Name = path.filename().string();
    const std::string folder = path.parent_path().string();
    Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Fd >= 0 && inotify_add_watch(Fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        close(Fd);
        Fd = -1;
    }
}

CommandFileWatch::~CommandFileWatch() {
    if (Fd >= 0) {
        close(Fd);
    }
}

bool CommandFileWatch::CommandFileArrived() {
    bool arrived = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t count = read(Fd, buffer, sizeof buffer);
        // An empty queue ends the loop here, as does a descriptor of -1, on which read fails.
        if (count <= 0) {
            if (count < 0 && errno == EINTR) {
                continue;
            }
            return arrived;
        }
        // Events vary in length, each header being followed by len bytes of name. Reading goes on
        // after a match, so no old event keeps the descriptor readable.
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            arrived = arrived || (event->mask & IN_Q_OVERFLOW) != 0 ||
                      (event->len > 0 && Name == event->name);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

#else

CommandFileWatch::CommandFileWatch(const std::string&) {}

CommandFileWatch::~CommandFileWatch() = default;

bool CommandFileWatch::CommandFileArrived() {
    return false;
}

#endif
