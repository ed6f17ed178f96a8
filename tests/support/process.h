#pragma once

#include "support/waiting.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// A program run as a child of the test, in its own process group (POSIX).
using Milliseconds = std::chrono::milliseconds;

struct ExitStatus {
    int Code = -1;  // the exit code when the process exited, else -1
    int Signal = 0; // the signal that ended it, else 0
    bool Exited() const { return Signal == 0; }
    bool operator==(const ExitStatus&) const = default;
};

std::string Describe(const ExitStatus& status);
// How a failing comparison prints it.
inline void PrintTo(const ExitStatus& status, std::ostream* out) {
    *out << Describe(status);
}

struct ProcessOptions {
    // Argv[0] is the program: a path, or a bare name looked up in PATH.
    std::vector<std::string> Argv;
    // Added to (or replacing entries of) this process's environment.
    std::map<std::string, std::string> Environment;
    // Removed from the environment after Environment is applied.
    std::vector<std::string> UnsetEnvironment;
    // When set, the child drops its supplementary groups and switches to these ids before exec.
    std::optional<uid_t> Uid;
    std::optional<gid_t> Gid;
    // When set, HOME in the child (wins over Environment).
    std::optional<std::filesystem::path> Home;
    std::optional<std::filesystem::path> WorkingDirectory;
    // Where stdout and stderr go (appended); /dev/null when empty. stdin is always /dev/null.
    std::filesystem::path OutputFile;
    // Where stderr goes instead, when set (appended).
    std::filesystem::path ErrorFile;
    // Parent descriptors left open in the child under the same numbers (e.g. Xvfb's -displayfd).
    std::vector<int> InheritedFds;
};

// A child program in its own process group. Once the child has ended, whatever it left in its
// group is killed. The destructor kills it (and its group) when it is still running, so a failed
// assertion never leaves processes behind.
class Process {
  public:
    Process() = default;
    // Starts the program or throws std::runtime_error (also when exec fails in the child).
    explicit Process(const ProcessOptions& options);
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The child's pid (also its process group id), or -1 when there is none.
    pid_t Pid() const { return ChildPid; }
    bool IsStarted() const { return ChildPid > 0; }
    // True until the child has exited (reaps it when it has).
    bool IsRunning();
    // The exit status once the child has ended within timeout; nothing on timeout.
    std::optional<ExitStatus> WaitForExit(Milliseconds timeout);
    // Sends a signal to the child's whole process group.
    void Signal(int signal) const;
    // SIGTERM to the group, then SIGKILL when the child has not exited within grace; returns how
    // it ended. Whatever is left in the group is killed too. Idempotent.
    ExitStatus Kill(Milliseconds grace = std::chrono::seconds(3));

  private:
    // Waits for the child's end without reaping it, so its pid (and group id) stays reserved.
    bool WaitUnreaped(Milliseconds timeout);
    void Reap();

    pid_t ChildPid = -1;
    std::optional<ExitStatus> Status;
};

// Runs a program to its end; throws std::runtime_error when it outlasts timeout (it is killed).
ExitStatus RunToEnd(const ProcessOptions& options, Milliseconds timeout);
