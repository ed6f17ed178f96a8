#include "host/host_channel.h"
#include "host/viewer_launch_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace sorvhelp::host {

const char PathListSeparator = ':';
const std::string_view ViewerFileName = "sorvhelp";

bool HasFolderPart(std::string_view name) {
    return name.find('/') != std::string_view::npos;
}

std::vector<std::string> ExecutableNames(std::string_view name) {
    return {std::string(name)};
}

// The regular file test is needed beside access, since a folder with search permission also passes
// X_OK. Links are followed by both calls.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool TargetExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Signal 0 delivers nothing and only tests that the pid exists; a refusal such as EPERM still
// means there is a process. A zombie also passes that test, so its state is then read from /proc.
// When that file cannot be read, the answer from kill stands.
bool ProcessRunning(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The program name stands in parentheses and may itself hold ')' or spaces, so the search runs
    // from the end. In "4242 (a) b) Z 1" the last ')' is followed by a space and then the state
    // letter, two places on.
    const std::size_t state = line.rfind(')');
    return state == std::string::npos || line.size() < state + 3 || line[state + 2] != 'Z';
}

bool StartedViewerAlive(std::string_view) {
    return false;
}

namespace {

// One record on the report pipe; a write this small is never interleaved with another.
struct LaunchReport {
    pid_t Viewer = -1;
    int Error = 0;
};

// What the viewer is handed besides its arguments; every descriptor here is left open across exec.
struct Handover {
    const char* Path;
    char* const* Argv;
    char* const* Environment;
    int Report;
    int StartLock;
    int StartReport;
    int OpenMax;
};

// Everything between fork and exec is async-signal-safe, as the host may run threads.
[[noreturn]] void BecomeViewer(const Handover& handover) {
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        sigaction(signal, &standard, nullptr);
    }
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) {
            close(null);
        }
    }
    // Closed at exec rather than now, so that the report pipe still works if exec fails.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int descriptor = 3; descriptor < handover.OpenMax; ++descriptor) {
            fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        }
    }
    for (const int kept : {handover.StartLock, handover.StartReport}) {
        if (kept >= 0) {
            fcntl(kept, F_SETFD, 0);
        }
    }
    execve(handover.Path, handover.Argv, handover.Environment);
    const LaunchReport failure{getpid(), errno};
    [[maybe_unused]] const ssize_t ignored = write(handover.Report, &failure, sizeof failure);
    _exit(127);
}

// The viewer's parent while the host listens: it waits for the viewer and writes its wait status
// on ended, and goes once the viewer has ended or the host has closed the other end.
[[noreturn]] void WatchViewer(pid_t viewer, int ended) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    // A host that ignores SIGCHLD would have the viewer reaped unseen.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &standard, nullptr);
    if (ended <= STDERR_FILENO) {
        ended = fcntl(ended, F_DUPFD, STDERR_FILENO + 1);
    }
    // Nothing of the host's is kept open meanwhile but the pipe.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    if (ended > 3) {
        close_range(3, static_cast<unsigned>(ended) - 1, 0);
    }
    close_range(static_cast<unsigned>(ended) + 1, ~0U, 0);
    for (;;) {
        int status = 0;
        if (waitpid(viewer, &status, WNOHANG) == viewer) {
            [[maybe_unused]] const ssize_t ignored = write(ended, &status, sizeof status);
            _exit(0);
        }
        struct pollfd listener {
            ended, 0, 0
        };
        if (poll(&listener, 1, 50) > 0 && (listener.revents & (POLLERR | POLLHUP)) != 0) {
            _exit(0);
        }
    }
}

// The records of both writers up to end of file, merged: a pid from either, the first error.
LaunchReport ReadReports(int descriptor) {
    LaunchReport merged;
    LaunchReport record;
    std::size_t filled = 0;
    for (;;) {
        // A read may return part of a record, so bytes gather in record until it is full and only
        // then are merged.
        const ssize_t count =
            read(descriptor, reinterpret_cast<char*>(&record) + filled, sizeof record - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return merged;
        }
        filled += static_cast<std::size_t>(count);
        if (filled == sizeof record) {
            // The two writers may report in either order. With {4242, 0} from the intermediate and
            // {4242, ENOENT} from a failed exec, the merged result is pid 4242 with ENOENT, which
            // StartViewer treats as a failure.
            if (record.Viewer > 0) {
                merged.Viewer = record.Viewer;
            }
            if (merged.Error == 0) {
                merged.Error = record.Error;
            }
            filled = 0;
        }
    }
}

StartResult StartFailure(const std::string& executable, int error) {
    return {{HostOutcome::StartFailed,
             "cannot start the viewer " + executable + ": " + std::strerror(error)},
            false,
            -1,
            nullptr};
}

// A started viewer's end as its parent saw it, and the line it gave on its start report.
class ChildWatch : public ViewerWatch {
  public:
    ChildWatch(pid_t watcher, pid_t viewer, int ended, int said)
        : Watcher(watcher), Viewer(viewer), EndedPipe(ended), Said(said) {}
    // The watcher sees the pipe closed within its poll and ends; it is this process's child.
    ~ChildWatch() override {
        close(EndedPipe);
        close(Said);
        while (waitpid(Watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ChildWatch(const ChildWatch&) = delete;
    ChildWatch& operator=(const ChildWatch&) = delete;

    std::string Ended() override {
        if (!Why.empty()) {
            return Why;
        }
        int status = 0;
        const ssize_t count = read(EndedPipe, &status, sizeof status);
        if (count == static_cast<ssize_t>(sizeof status)) {
            Why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                  : WIFSIGNALED(status)
                      ? std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" +
                            strsignal(WTERMSIG(status)) + ")"
                      : "wait status " + std::to_string(status);
            if (const std::string line = Line(); !line.empty()) {
                Why += ": " + line;
            }
        } else if (count == 0 && !ProcessRunning(Viewer)) {
            // The watcher is gone (killed with the host's group, say); the viewer too.
            Why = "an exit status this host did not see";
        }
        return Why;
    }

  private:
    // The first line of what the viewer wrote on its start report, which it writes before it ends.
    std::string Line() const {
        char text[512];
        const ssize_t count = read(Said, text, sizeof text);
        if (count <= 0) {
            return {};
        }
        std::string line(text, static_cast<std::size_t>(count));
        line = line.substr(0, line.find_first_of("\r\n"));
        return line;
    }

    pid_t Watcher;
    pid_t Viewer;
    int EndedPipe;
    int Said;
    std::string Why;
};

// The caller's environment with the launch's values set, as execve takes it.
std::vector<std::string>
EnvironmentFor(const ViewerLaunch& launch,
               const std::vector<std::pair<std::string, std::string>>& handed) {
    std::vector<std::pair<std::string, std::string>> set = launch.Environment;
    set.insert(set.end(), handed.begin(), handed.end());
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (std::none_of(set.begin(), set.end(),
                         [&](const auto& value) { return value.first == name; })) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : set) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

} // namespace

ViewerSearch CurrentViewerSearch() {
    ViewerSearch search;
    if (const char* viewer = std::getenv("SORVHELP_VIEWER"); viewer != nullptr && *viewer != 0) {
        search.Override = viewer;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        search.OwnFolder = self.parent_path().string();
    }
    const char* path = std::getenv("PATH");
    search.PathList = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    return search;
}

StartResult StartViewer(const std::string& executable, const ViewerLaunch& launch) {
    std::string argument0 = executable;
    char* const argv[] = {argument0.data(), nullptr};
    struct rlimit limit {};
    int openMax = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        openMax = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    }
    // The intermediate child reports the viewer's pid, then the viewer reports exec's errno;
    // the pipe closes at a successful exec, which ends the report. The intermediate then stays
    // the viewer's parent while the host listens on ended; the viewer writes on said why it could
    // not start.
    int report[2];
    int ended[2];
    int said[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return StartFailure(executable, errno);
    }
    if (pipe2(ended, O_CLOEXEC) != 0 || pipe2(said, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        for (const int descriptor : {report[0], report[1], ended[0], ended[1]}) {
            close(descriptor);
        }
        return StartFailure(executable, error);
    }
    fcntl(ended[0], F_SETFL, O_NONBLOCK);
    std::vector<std::pair<std::string, std::string>> handed = {
        {"SORVHELP_START_REPORT", std::to_string(said[1])}};
    if (launch.StartLock >= 0) {
        handed.emplace_back("SORVHELP_START_LOCK", std::to_string(launch.StartLock));
    }
    std::vector<std::string> environment = EnvironmentFor(launch, handed);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const Handover handover{executable.c_str(), argv,    envp.data(), report[1],
                            launch.StartLock,   said[1], openMax};
    const pid_t intermediate = fork();
    if (intermediate == 0) {
        close(report[0]);
        close(ended[0]);
        close(said[0]);
        const pid_t viewer = fork();
        if (viewer == 0) {
            BecomeViewer(handover);
        }
        const LaunchReport forked{viewer, viewer < 0 ? errno : 0};
        [[maybe_unused]] const ssize_t ignored = write(report[1], &forked, sizeof forked);
        if (viewer < 0) {
            _exit(0);
        }
        WatchViewer(viewer, ended[1]);
    }
    const int forkError = errno;
    close(report[1]);
    close(ended[1]);
    close(said[1]);
    if (intermediate < 0) {
        close(report[0]);
        close(ended[0]);
        close(said[0]);
        return StartFailure(executable, forkError);
    }
    const LaunchReport launched = ReadReports(report[0]);
    close(report[0]);
    auto watch = std::make_shared<ChildWatch>(intermediate, launched.Viewer, ended[0], said[0]);
    if (launched.Viewer <= 0 || launched.Error != 0) {
        return StartFailure(executable, launched.Error != 0 ? launched.Error : ECHILD);
    }
    return {{}, true, launched.Viewer, std::move(watch)};
}

} // namespace sorvhelp::host
