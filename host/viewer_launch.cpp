#include "host/host_channel.h"
#include "host/viewer_launch_platform.h"

#include "channel/presence_marker.h"
#include "common/file_access.h"
#include "common/file_names.h"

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
    const StartResult started = StartViewer(executable);
    // The lock is held until the viewer holds the data folder, so that a host waiting for the
    // lock finds it running rather than starting a second viewer.
    while (started.Started && !ViewerIsRunning(dataDir) && ProcessRunning(started.Pid) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return started;
}

} // namespace sorvhelp::host
