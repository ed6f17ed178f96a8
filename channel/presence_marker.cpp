/*
 * Writes and removes a marker file in the data folder, and holds a lock on another file there.
 * Take acquires the lock; Renew acquires it afresh when the held lock no longer belongs to the
 * file at that path.
 */
#include "channel/presence_marker.h"

#include "common/file_access.h"
#include "common/file_names.h"

#include <cerrno>

void CreatePresenceMarker(std::string_view dataDir) {
    ReplaceFileText(JoinPath(dataDir, PresenceMarkerName), "");
}

void RemovePresenceMarker(std::string_view dataDir) {
    RemovePath(JoinPath(dataDir, PresenceMarkerName));
}

namespace {

// A host that checks whether a viewer runs holds the lock for an instant; this outwaits it.
constexpr std::chrono::milliseconds HostProbeAllowance(100);

} // namespace

DataFolderHold::Outcome DataFolderHold::Take() {
    if (DataDir.empty()) {
        return Outcome::Unavailable;
    }
    int error = 0;
    std::optional<FileLock> taken =
        FileLock::Acquire(JoinPath(DataDir, ViewerLockName), HostProbeAllowance, error);
    if (!taken) {
        // Only EWOULDBLOCK means that another holder outlasted the allowance.
        return error == EWOULDBLOCK ? Outcome::HeldByAnother : Outcome::Unavailable;
    }
    Lock = std::move(taken);
    return Outcome::Held;
}

bool DataFolderHold::Current() const {
    const std::optional<FileIdentity> held = Lock ? Lock->Identity() : std::nullopt;
    // The lock file may have been deleted or replaced, and a lock on the old file does not keep
    // out whoever locks the new one.
    return held && IdentityOf(JoinPath(DataDir, ViewerLockName)) == held;
}

DataFolderHold::Change DataFolderHold::Renew() {
    if (Current() || DataDir.empty() || !IsFolder(DataDir)) {
        return Change::Unchanged;
    }
    // The old lock is set aside, not dropped, so it can be put back if no new one can be tried
    // for.
    std::optional<FileLock> previous = std::move(Lock);
    Lock.reset();
    switch (Take()) {
    case Outcome::Held:
        return Change::Retaken;
    case Outcome::HeldByAnother:
        return Change::Lost;
    case Outcome::Unavailable:
        break;
    }
    Lock = std::move(previous);
    return Change::Unchanged;
}
