#pragma once

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// The engine's processes as the kernel shows them: where the engine reads /proc, beside the status
// line that common/process_status reads. Every read is the kernel's and never waits on the
// process, which may be frozen or stopped.

// The processes this one started, and theirs, whose command name begins with prefix (the kernel
// keeps 15 characters of it: "WebKitNetworkPr").
std::vector<pid_t> DescendantsNamed(const char* prefix);

// The one descendant named prefix that knows itself as self in the pid namespace whose inode is
// pidNamespace (a process in a sandbox of its own sees another number than this process does, and
// each page process of the sandbox may be pid 2 in a namespace of its own); 0 when there is none.
pid_t DescendantKnownAs(const char* prefix, pid_t self, std::uint64_t pidNamespace);

// Kills a process with SIGKILL, which ends it stopped or not, once it is known to descend from
// this one: the check and the signal go to the same process, whose number cannot be reused
// meanwhile.
void KillDescendant(pid_t pid);

// One process looked at from outside: its CPU clock and its statm file, kept open so that a
// process gone reads as nothing even once its number is reused.
class ProcessLook {
  public:
    ProcessLook() = default;
    ~ProcessLook();
    ProcessLook(const ProcessLook&) = delete;
    ProcessLook& operator=(const ProcessLook&) = delete;

    // Looks at pid from now on; false, and nothing looked at, when it cannot be read.
    bool Open(pid_t pid);
    void Forget();
    pid_t Pid() const { return Looked; }
    // The CPU time of all its threads, and its resident memory in bytes.
    std::optional<std::chrono::nanoseconds> Cpu() const;
    std::optional<std::uint64_t> Resident() const;

  private:
    pid_t Looked = 0;
    clockid_t Clock{};
    int Statm = -1;
};
