#include "engine/engine_sandbox.h"

#include <glib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The processes the kernel lists as the children of pid's threads.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    GDir* tasks = g_dir_open(("/proc/" + std::to_string(pid) + "/task").c_str(), 0, nullptr);
    if (tasks == nullptr) {
        return children;
    }
    while (const gchar* task = g_dir_read_name(tasks)) {
        std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + task + "/children");
        for (pid_t child = 0; list >> child;) {
            children.push_back(child);
        }
    }
    g_dir_close(tasks);
    return children;
}

// The last pid of the "NSpid:" line: the process's pid in its innermost namespace.
pid_t InnermostPid(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("NSpid:")) {
            std::istringstream fields(line.substr(6));
            pid_t last = 0;
            for (pid_t field = 0; fields >> field;) {
                last = field;
            }
            return last;
        }
    }
    return 0;
}

} // namespace

bool SandboxAvailable() {
    static const bool available = [] {
        gchar* bwrap = g_find_program_in_path("bwrap");
        if (bwrap == nullptr) {
            return false;
        }
        // The namespaces the engine asks for its page processes.
        const gchar* argv[] = {bwrap,
                               "--unshare-pid",
                               "--unshare-net",
                               "--unshare-ipc",
                               "--unshare-uts",
                               "--ro-bind",
                               "/",
                               "/",
                               "--die-with-parent",
                               "--",
                               "/bin/true",
                               nullptr};
        gint status = 1;
        const gboolean ran = g_spawn_sync(
            nullptr, const_cast<gchar**>(argv), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, nullptr, nullptr, &status, nullptr);
        g_free(bwrap);
        return ran && g_spawn_check_wait_status(status, nullptr);
    }();
    return available;
}

// The sandbox puts bubblewrap's two processes between the viewer and the page process.
static std::uint64_t PidNamespaceOf(const std::string& process) {
    struct stat info {};
    return stat(("/proc/" + process + "/ns/pid").c_str(), &info) == 0 ? info.st_ino : 0;
}

pid_t PageProcessSeenFromHere(pid_t reported, std::uint64_t pidNamespace) {
    std::vector<pid_t> generation = ChildrenOf(getpid());
    for (int depth = 0; depth < 4 && !generation.empty(); ++depth) {
        std::vector<pid_t> next;
        for (pid_t pid : generation) {
            if (InnermostPid(pid) == reported &&
                PidNamespaceOf(std::to_string(pid)) == pidNamespace) {
                return pid;
            }
            for (pid_t child : ChildrenOf(pid)) {
                next.push_back(child);
            }
        }
        generation = std::move(next);
    }
    return 0;
}
