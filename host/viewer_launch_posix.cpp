#include "host/host_channel.h"
#include "host/viewer_launch_platform.h"

#include <fcntl.h>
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

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool TargetExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool ProcessRunning(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const std::size_t state = line.rfind(')');
    return state == std::string::npos || line.size() < state + 3 || line[state + 2] != 'Z';
}

namespace {

// One record on the report pipe; a write this small is never interleaved with another.
struct LaunchReport {
    pid_t Viewer = -1;
    int Error = 0;
};

// Everything between fork and exec is async-signal-safe, as the host may run threads.
[[noreturn]] void BecomeViewer(const char* path, char* const* argv, int report, int openMax) {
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
        for (int descriptor = 3; descriptor < openMax; ++descriptor) {
            fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        }
    }
    execv(path, argv);
    const LaunchReport failure{getpid(), errno};
    [[maybe_unused]] const ssize_t ignored = write(report, &failure, sizeof failure);
    _exit(127);
}

// The records of both writers up to end of file, merged: a pid from either, the first error.
LaunchReport ReadReports(int descriptor) {
    LaunchReport merged;
    LaunchReport record;
    std::size_t filled = 0;
    for (;;) {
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
            -1};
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

StartResult StartViewer(const std::string& executable) {
    std::string argument0 = executable;
    char* const argv[] = {argument0.data(), nullptr};
    struct rlimit limit {};
    int openMax = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        openMax = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    }
    // The intermediate child reports the viewer's pid, then the viewer reports exec's errno;
    // the pipe closes at a successful exec, which ends the report.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return StartFailure(executable, errno);
    }
    const pid_t intermediate = fork();
    if (intermediate == 0) {
        close(report[0]);
        const pid_t viewer = fork();
        if (viewer == 0) {
            BecomeViewer(executable.c_str(), argv, report[1], openMax);
        }
        const LaunchReport forked{viewer, viewer < 0 ? errno : 0};
        [[maybe_unused]] const ssize_t ignored = write(report[1], &forked, sizeof forked);
        _exit(0);
    }
    const int forkError = errno;
    close(report[1]);
    if (intermediate < 0) {
        close(report[0]);
        return StartFailure(executable, forkError);
    }
    const LaunchReport launched = ReadReports(report[0]);
    close(report[0]);
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (launched.Viewer <= 0 || launched.Error != 0) {
        return StartFailure(executable, launched.Error != 0 ? launched.Error : ECHILD);
    }
    return {{}, true, launched.Viewer};
}

} // namespace sorvhelp::host
