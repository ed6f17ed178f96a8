#pragma once

#include "common/file_access.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view PresenceMarkerName = "HelpRunning.dat";

// The file a running viewer keeps locked for its whole life: the system releases the lock when
// the viewer ends, however it ends, so a host tells a live viewer from a stale marker by it.
inline constexpr std::string_view ViewerLockName = ".HelpViewer.lock";

// Puts an empty marker in the data folder in place of whatever was left there (a link is replaced,
// never followed). Failures are ignored: the viewer then runs without a marker.
void CreatePresenceMarker(std::string_view dataDir);

// Deletes the marker; a marker that is already gone or cannot be deleted is ignored.
void RemovePresenceMarker(std::string_view dataDir);

// A viewer's hold on its data folder: the lock on ViewerLockName there, kept while it runs, so
// that one viewer serves a data folder.
class DataFolderHold {
  public:
    enum class Outcome {
        Held,          // this viewer holds the folder
        HeldByAnother, // another viewer holds it: this one must leave the folder alone and end
        Unavailable,   // no lock can be made there (no folder, not writable); tried again later
    };

    DataFolderHold() = default;
    explicit DataFolderHold(std::string dataDir) : DataDir(std::move(dataDir)) {}

    Outcome Take();

    enum class Change { Unchanged, Retaken, Lost };
    // For every tick: when the lock file in the folder is no longer the one held (the folder was
    // deleted and made again, the file removed) or none is held, takes it again. Retaken asks the
    // viewer to put back what it keeps in the folder; Lost says another viewer holds it now.
    Change Renew();

    bool Held() const { return Lock.has_value(); }
    // Lets go of the folder, as a closing viewer does once its files there are written: hosts
    // then count it as gone, and may start another.
    void Release() { Lock.reset(); }

  private:
    bool Current() const;

    std::string DataDir;
    std::optional<FileLock> Lock;
};
