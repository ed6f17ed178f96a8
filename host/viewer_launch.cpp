#include "host/host_channel.h"
#include "host/viewer_launch_platform.h"

#include "channel/command_file.h"
#include "channel/presence_marker.h"
#include "common/file_access.h"
#include "common/file_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

// The viewer's search and the start under the start lock, the same on every platform; the
// platform's launcher file finds this process's folders and starts the process.

namespace sorvhelp::host {

namespace {

// The first executable name in the folders of a PATH-like list; empty entries are skipped
// rather than read as the working folder.
std::string SearchFolders(std::string_view folders, std::string_view name) {
    while (!folders.empty()) {
        const std::size_t separator = folders.find(PathListSeparator);
        const std::string_view folder = folders.substr(0, separator);
        folders = separator == std::string_view::npos ? std::string_view{}
                                                      : folders.substr(separator + 1);
        if (folder.empty()) {
            continue;
        }
        for (const std::string& fileName : ExecutableNames(name)) {
            std::string candidate = JoinPath(folder, fileName);
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
    }
    return {};
}

// What the viewer is told in its environment: that a host started it, having withdrawn a close
// left in the folder itself; and, when it is started for another data folder than the settings',
// that folder with the settings' program folder, which it reads in their place.
ViewerLaunch LaunchFor(std::string_view dataDir) {
    ViewerLaunch launch;
    launch.Environment = {{"SORVHELP_STARTED_BY_HOST", "1"}};
    const InstallLocations settings = LookUpInstallLocations();
    if (settings.DataDir != dataDir) {
        launch.Environment.insert(launch.Environment.end(),
                                  {{"SORVHELP_PROGRAM_DIR", settings.ProgramDir},
                                   {"SORVHELP_DATA_DIR", std::string(dataDir)}});
    }
    return launch;
}

} // namespace

std::string FindViewer(const ViewerSearch& search) {
    if (search.Override) {
        if (HasFolderPart(*search.Override)) {
            return TargetExists(*search.Override) ? *search.Override : std::string();
        }
        return SearchFolders(search.PathList, *search.Override);
    }
    for (const std::string* folder : {&search.LibraryFolder, &search.OwnFolder}) {
        if (!folder->empty()) {
            std::string beside = JoinPath(*folder, ViewerFileName);
            if (IsExecutableFile(beside)) {
                return beside;
            }
        }
    }
    return SearchFolders(search.PathList, ViewerFileName);
}

StartResult StartViewerIfNeeded(std::string_view dataDir, std::chrono::milliseconds timeout) {
    if (dataDir.empty()) {
        return {{HostOutcome::NoDataFolder, "no data folder given"}, false, -1};
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int error = 0;
    const std::string lockPath = JoinPath(dataDir, StartLockName);
    const std::optional<FileLock> lock = FileLock::Acquire(lockPath, timeout, error);
    // A data folder the host cannot write could take no command: no viewer is started for it.
    if (!lock && (error == EACCES || error == EROFS)) {
        return {{HostOutcome::WriteFailed, "nothing can be written in the data folder " +
                                               std::string(dataDir) + ": " + std::strerror(error)},
                false,
                -1};
    }
    if (!lock) {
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
            search.Override ? "SORVHELP_VIEWER names " + *search.Override +
                                  (HasFolderPart(*search.Override) ? ", which does not exist"
                                                                   : ", not found on PATH")
                            : "no " + std::string(ViewerFileName) + " beside " +
                                  (search.LibraryFolder.empty() ? std::string()
                                                                : search.LibraryFolder + " or ") +
                                  search.OwnFolder + " nor on PATH";
        return {
            {HostOutcome::ViewerNotFound, "cannot start the viewer: " + where, true}, false, -1};
    }
    // No viewer runs: a close waiting now was left by a host that died.
    WithdrawLeftClose(JoinPath(dataDir, CommandFileName));
    ViewerLaunch launch = LaunchFor(dataDir);
    launch.DataDir = std::string(dataDir);
#ifndef _WIN32
    if (lock) {
        launch.StartLock = lock->Native();
    }
#endif
    StartResult started = StartViewer(executable, launch);
    // The lock is held until the viewer holds the data folder, so that a host waiting for the
    // lock finds it running rather than starting a second viewer.
    std::string ended;
    while (started.Started && !ViewerIsRunning(dataDir) &&
           (ended = started.Watch ? started.Watch->Ended() : std::string()).empty() &&
           ProcessRunning(started.Pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (started.Started && ended.empty() && !ProcessRunning(started.Pid) &&
        !ViewerIsRunning(dataDir) && started.Watch) {
        // The watch reports an end a moment after the process is gone.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while ((ended = started.Watch->Ended()).empty() &&
               std::chrono::steady_clock::now() < settle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // A viewer that yields to one started by other means meanwhile leaves the folder served.
    if (!ended.empty() && ViewerIsRunning(dataDir)) {
        return {};
    }
    if (!ended.empty()) {
        started.Result = {HostOutcome::StartFailed,
                          "the viewer " + executable + " ended before it served the data folder " +
                              std::string(dataDir) + ", with " + ended,
                          true};
        started.Started = false;
    }
    return started;
}

HostResult StartAndSend(std::string_view dataDir, const ViewerRequest& request, bool start,
                        SendOptions options) {
    if (!start) {
        return SendCommand(dataDir, request, options);
    }
    // One timeout for the whole call: starting the viewer, then having it take the command.
    const auto startedAt = std::chrono::steady_clock::now();
    const StartResult started = StartViewerIfNeeded(dataDir, options.Timeout);
    if (!started.Result.Ok()) {
        return started.Result;
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - startedAt);
    options.Timeout = std::max(options.Timeout - spent, std::chrono::milliseconds(0));
    options.Waited += spent;
    if (started.Started) {
        options.StartedViewer = started.Watch;
    } else {
        // The viewer that runs is counted on: should it close first, the answer comes at once.
        options.OnlyToAViewer = options.WaitUntilTaken;
    }
    return SendCommand(dataDir, request, options);
}

} // namespace sorvhelp::host
