#include "host/host_channel.h"

#include "channel/presence_marker.h"
#include "common/file_access.h"
#include "common/file_names.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view ViewerName = "sorvhelp";

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The first executable name in the folders of a PATH-like list; empty entries are skipped
// rather than read as the working folder.
std::string SearchFolders(std::string_view folders, std::string_view name) {
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
        if (!folder.empty()) {
            std::string candidate = std::string(folder) + "/" + std::string(name);
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
    }
    return {};
}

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

// Whether a process still runs: a zombie has ended.
bool Running(pid_t pid) {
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
    search.SearchPath = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    return search;
}

std::string FindViewer(const ViewerSearch& search) {
    if (search.Override) {
        if (search.Override->find('/') != std::string::npos) {
            return *search.Override;
        }
        return SearchFolders(search.SearchPath, *search.Override);
    }
    if (!search.OwnFolder.empty()) {
        std::string besideUs = search.OwnFolder + "/" + std::string(ViewerName);
        if (IsExecutableFile(besideUs)) {
            return besideUs;
        }
    }
    return SearchFolders(search.SearchPath, ViewerName);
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

StartResult StartViewerIfNeeded(std::string_view dataDir, std::chrono::milliseconds timeout) {
    if (dataDir.empty()) {
        return {{HostOutcome::NoDataFolder, "no data folder given"}, false, -1};
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int error = 0;
    const std::string lockPath = JoinPath(dataDir, StartLockName);
    const std::optional<FileLock> lock = FileLock::Acquire(lockPath, timeout, error);
    // A data folder the host cannot write leaves nothing to lock, and no viewer to share it.
    if (!lock && error != EACCES && error != EROFS) {
        const FileKind kind = KindOf(lockPath);
        std::string reason =
            error == EWOULDBLOCK
                ? "another host kept " + lockPath + " locked for " +
                      std::to_string(timeout.count()) + " ms while starting the viewer"
            : error == EEXIST && kind != FileKind::Missing && kind != FileKind::Regular
                ? "cannot lock " + lockPath + ": it is " + std::string(KindText(kind)) +
                      ", not a regular file, and cannot be removed"
                : "cannot lock " + lockPath + ": " + std::strerror(error);
        return {{HostOutcome::StartFailed, std::move(reason)}, false, -1};
    }
    if (ViewerIsRunning(dataDir)) {
        return {};
    }
    const ViewerSearch search = CurrentViewerSearch();
    const std::string executable = FindViewer(search);
    if (executable.empty()) {
        const std::string where =
            search.Override
                ? "SORVHELP_VIEWER names " + *search.Override + ", not found on PATH"
                : "no " + std::string(ViewerName) + " beside " + search.OwnFolder + " nor on PATH";
        return {{HostOutcome::ViewerNotFound, "cannot start the viewer: " + where}, false, -1};
    }
    const StartResult started = StartViewer(executable);
    // The lock is held until the viewer holds the data folder, so that a host waiting for the
    // lock finds it running rather than starting a second viewer.
    while (started.Started && !ViewerIsRunning(dataDir) && Running(started.Pid) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return started;
}
