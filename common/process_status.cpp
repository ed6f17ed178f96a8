/*
 * Reads one process's line from /proc in a single read and picks the fields out of the text,
 * giving nothing when a step fails.
 */
#include "common/process_status.h"

#include <cstdio>
#include <cstring>
#include <string>

std::optional<ProcessStatus> ReadProcessStatus(pid_t pid) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (stat == nullptr) {
        return std::nullopt;
    }
    // The name is at most 16 bytes, so the fields asked for lie well inside this.
    char text[512] = {};
    // One byte less than the buffer is read, so the text stays zero-terminated for the searches
    // below.
    const std::size_t length = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    const char* open = std::strchr(text, '(');
    const char* close = length == 0 ? nullptr : std::strrchr(text, ')');
    ProcessStatus status;
    int parent = 0;
    int group = 0;
    int session = 0;
    if (open == nullptr || close == nullptr || close < open ||
        std::sscanf(close + 1, " %c %d %d %d", &status.State, &parent, &group, &session) != 4) {
        return std::nullopt;
    }
    // Both outer parentheses are left out: "7 (a) b) S 1 7 7" gives "a) b".
    status.Name.assign(open + 1, close);
    status.Parent = static_cast<pid_t>(parent);
    status.Group = static_cast<pid_t>(group);
    status.Session = static_cast<pid_t>(session);
    return status;
}
