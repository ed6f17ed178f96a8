/*
 * Finds, checks, kills and measures processes descended from this one, mostly through /proc. The
 * searches walk down from this process's children, while the kill climbs from a pid through its
 * parents. ProcessLook holds one process's CPU clock and open statm file between readings, so Open
 * must succeed before Cpu or Resident gives a value. Processes may end at any moment, so a failed
 * read counts as an ordinary "not there".
 */
#include "engine/engine_processes.h"

#include "common/process_status.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

namespace {

// The children of a process, from each of its threads' children lists.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr) {
        return children;
    }
    while (const dirent* task = readdir(folder)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        // A thread can end between the listing and this open; its list is then passed over.
        FILE* list = std::fopen((tasks + "/" + task->d_name + "/children").c_str(), "re");
        if (list == nullptr) {
            continue;
        }
        for (int child = 0; std::fscanf(list, "%d", &child) == 1;) {
            children.push_back(static_cast<pid_t>(child));
        }
        std::fclose(list);
    }
    closedir(folder);
    return children;
}

// Climbs parent by parent; a zombie or unreadable process on the way gives false, as does this
// process's own pid.
bool DescendsFromThis(pid_t pid) {
    const pid_t self = getpid();
    // A chain of a few sandbox launchers at most.
    for (int depth = 0; depth < 8 && pid > 1; ++depth) {
        const std::optional<ProcessStatus> status = ReadProcessStatus(pid);
        if (!status || status->State == 'Z') {
            return false;
        }
        if (status->Parent == self) {
            return true;
        }
        pid = status->Parent;
    }
    return false;
}

// The last number of the "NSpid:" line of the process's status: its pid as it sees itself.
pid_t InnermostPid(pid_t pid) {
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    pid_t innermost = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "NSpid:", 6) == 0) {
            // The fields are separated by tabs, outermost namespace first: "NSpid:\t4321\t7" gives
            // 7, and "NSpid:\t4321" gives 4321.
            const char* last = std::strrchr(line, '\t');
            innermost = static_cast<pid_t>(std::atoi(last != nullptr ? last + 1 : line + 6));
            break;
        }
    }
    std::fclose(status);
    return innermost;
}

} // namespace

std::vector<pid_t> DescendantsNamed(const char* prefix) {
    std::vector<pid_t> found;
    std::vector<pid_t> next = ChildrenOf(getpid());
    // Breadth first: next grows while it is walked, hence the index rather than iterators, which
    // push_back could invalidate. At most 256 processes are looked at.
    for (std::size_t i = 0; i < next.size() && i < 256; ++i) {
        const std::optional<ProcessStatus> status = ReadProcessStatus(next[i]);
        if (!status || status->State == 'Z') {
            continue;
        }
        if (status->Name.starts_with(prefix)) {
            found.push_back(next[i]);
        }
        for (pid_t child : ChildrenOf(next[i])) {
            next.push_back(child);
        }
    }
    return found;
}

// The same inner pid can occur in several namespaces, so the namespace's inode must match too.
// Returns the pid as seen from here, or 0.
pid_t DescendantKnownAs(const char* prefix, pid_t self, std::uint64_t pidNamespace) {
    for (pid_t pid : DescendantsNamed(prefix)) {
        struct stat space {};
        if (InnermostPid(pid) == self &&
            stat(("/proc/" + std::to_string(pid) + "/ns/pid").c_str(), &space) == 0 &&
            space.st_ino == pidNamespace) {
            return pid;
        }
    }
    return 0;
}

// Through the system calls: the C library's declarations of them are not C++'s.
void KillDescendant(pid_t pid) {
    // Opened before the ancestry check: the descriptor stays with this process, so if it ends and
    // its number is reused meanwhile, the signal cannot reach the newcomer.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (process < 0) {
        return;
    }
    if (DescendsFromThis(pid)) {
        syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
    }
    close(process);
}

ProcessLook::~ProcessLook() {
    Forget();
}

bool ProcessLook::Open(pid_t pid) {
    Forget();
    clockid_t clock{};
    if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0) {
        return false;
    }
    const int statm =
        open(("/proc/" + std::to_string(pid) + "/statm").c_str(), O_RDONLY | O_CLOEXEC);
    if (statm < 0) {
        return false;
    }
    // Set only once both steps have succeeded, so a failed Open leaves nothing held.
    Looked = pid;
    Clock = clock;
    Statm = statm;
    return true;
}

void ProcessLook::Forget() {
    Looked = 0;
    if (Statm >= 0) {
        close(Statm);
        Statm = -1;
    }
}

std::optional<std::chrono::nanoseconds> ProcessLook::Cpu() const {
    timespec used{};
    if (Looked == 0 || clock_gettime(Clock, &used) != 0) {
        return std::nullopt;
    }
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Resident pages, the second field of statm ("size resident ...").
std::optional<std::uint64_t> ProcessLook::Resident() const {
    char text[256];
    // Reading from offset 0 each time gets fresh figures from the same descriptor.
    const ssize_t length = Statm >= 0 ? pread(Statm, text, sizeof text - 1, 0) : -1;
    if (length <= 0) {
        return std::nullopt;
    }
    text[length] = '\0';
    unsigned long long size = 0;
    unsigned long long resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) {
        return std::nullopt;
    }
    // Pages to bytes: "5000 1200" with 4096-byte pages gives 4915200.
    return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}
