#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// What Linux's /proc/PID/stat tells of a process: its command name (the kernel keeps 15
// characters of it), state letter ('Z' for a zombie), parent, process group and session.
struct ProcessStatus {
    std::string Name;
    char State = 0;
    pid_t Parent = 0;
    pid_t Group = 0;
    pid_t Session = 0;
};

// Nothing when the process is gone or its line cannot be read. The line is "pid (name) state
// ppid pgrp session ...", and the name may hold blanks and parentheses: the fields are read after
// its last ')'.
std::optional<ProcessStatus> ReadProcessStatus(pid_t pid);
