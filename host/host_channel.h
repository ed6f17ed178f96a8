#pragma once

#include "settings/install_locations.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvhelp::host {

// What a host-side call came to. Every outcome but Done leaves nothing half written: a command
// file is either complete or absent, and no temporary file stays behind.
enum class HostOutcome {
    Done,
    OutOfRange,            // a command number lies outside -32768..32767; nothing was written
    InvalidFolder,         // a folder text is empty, 500 bytes or longer, or holds CR, LF or NUL
    NoConfigFolder,        // neither XDG_CONFIG_HOME nor HOME names the user's configuration
                           // (the registry key cannot be opened, on Windows)
    NoDataFolder,          // no data folder was given, or the settings name none
    DataFolderMissing,     // the data folder is not an existing folder
    WriteFailed,           // a file or folder could not be written
    EarlierCommandPending, // an earlier command was still pending at the deadline; none was sent
    NotTaken,              // the command was not taken by the deadline and was withdrawn
    ViewerNotFound,        // no viewer executable was found
    StartFailed,           // the viewer could not be started
    FolderNotNameable,     // a folder cannot be named in the 8-bit code page the viewer uses
    NoViewer,              // no viewer runs and none is being started; nothing was written
};

struct HostResult {
    HostOutcome Outcome = HostOutcome::Done;
    // One line for a person, naming the file or value concerned; empty when Done.
    std::string Message;
    // On Windows, whether Message is UTF-8 (the launcher's paths, which are read wide) rather
    // than in the 8-bit code page the viewer's folders are named in.
    bool Utf8 = false;

    bool Ok() const { return Outcome == HostOutcome::Done; }
};

inline constexpr std::int64_t FrenchLanguageCode = 1;
inline constexpr std::int64_t EnglishLanguageCode = 2;

// The flags are a 16-bit word, which a host may write signed or unsigned.
inline constexpr std::int64_t FlagsMaximum = 65535;

// The numbers are wider than the file's 16 bits so that a wrong one is refused, not wrapped.
struct ShowPageRequest {
    std::int64_t Language = EnglishLanguageCode;
    std::int64_t Page = 0;
    std::int64_t Anchor = 0;
    std::int64_t Flags = 0;
};

struct CloseRequest {};

// A viewer this host started, watched for the length of one call.
class ViewerWatch {
  public:
    virtual ~ViewerWatch() = default;
    // Why the viewer has ended, as "exit status 1: sorvhelp: cannot open the display :99" (its
    // status, then the line it gave, when it gave one); empty while it runs.
    virtual std::string Ended() = 0;
};

using ViewerRequest = std::variant<ShowPageRequest, CloseRequest>;

// OutOfRange, naming the field, when a number does not fit a signed 16-bit field (the flags: a
// 16-bit word, signed or not).
HostResult CheckRequest(const ViewerRequest& request);

// The command file's text: "1 LANG PAGE ANCHOR FLAGS" or "2", single blanks, no line end. Only
// for a request that CheckRequest accepts.
std::string FormatRequest(const ViewerRequest& request);

struct SendOptions {
    // When false, the call returns once the command file is in place.
    bool WaitUntilTaken = true;
    // One deadline for the whole call: waiting for an earlier command to be taken, then for this
    // one. Zero still makes one attempt.
    std::chrono::milliseconds Timeout{5000};
    std::chrono::milliseconds PollInterval{10};
    // When set, a call made while no viewer holds the data folder and no host is starting one
    // returns NoViewer at once, writing nothing, instead of waiting for a viewer that will not
    // come. A viewer that holds the folder but does not take commands yet is waited for.
    bool OnlyToAViewer = false;
    // The viewer this call started, if any. With it, or with OnlyToAViewer, the call answers at
    // once when no viewer runs or starts any more: a close is then Done, and a show is NotTaken,
    // saying why (the viewer's exit status, when it is this one).
    std::shared_ptr<ViewerWatch> StartedViewer{};
    // What the call waited before this send (a start, say): the seconds its messages give count
    // it too.
    std::chrono::milliseconds Waited{0};
};

// Sends a command to the viewer through dataDir's command file: waits until no earlier command
// is pending, writes a temporary file in dataDir and renames it into place without replacing a
// command another host placed meanwhile, then (optionally) waits until the viewer has taken it.
// A close taken is Done once the viewer has let go of the data folder, or at the deadline, so
// that a host that starts a viewer after it starts a new one.
// A command not taken in time is withdrawn, so NotTaken means it will never be carried out;
// one a viewer took just at the deadline is Done. Without waiting, the command stays in place for
// a viewer started later.
HostResult SendCommand(std::string_view dataDir, const ViewerRequest& request,
                       const SendOptions& options = {});

// The same for any text, unchecked: for commands the viewer takes and ignores, say.
HostResult SendCommandText(std::string_view dataDir, std::string_view text,
                           const SendOptions& options = {});

// Why path is no existing folder ("does not exist", "is a regular file, not a folder"); empty when
// it is one.
std::string WhyNotAFolder(const std::string& path);

// What a data folder given to the settings is refused for: DataFolderMissing when something else
// than a folder stands there, WriteFailed when nothing can be written in it. A missing one is
// accepted, for the host's installer to make.
HostResult CheckWritableDataFolder(const std::string& folder);

// InvalidFolder, naming the value, when the viewer could not read folder back unchanged.
HostResult CheckFolderText(std::string_view valueName, std::string_view folder);

// A folder given as UTF-8 in the text this library and the viewer use: on Windows the 8-bit
// (ANSI) code page, where a folder with a character the code page lacks is FolderNotNameable
// rather than approximated; elsewhere the bytes as they are.
HostResult FolderForViewer(std::string_view valueName, std::string_view utf8, std::string& folder);

// Sets ProgramDir and DataDir in the settings file, creating it and its folders when needed.
// Other lines are kept; a later duplicate of either value is dropped. The file is replaced
// atomically, so the viewer never reads it half written. On Windows both are text values (REG_SZ)
// of the registry key the viewer reads, created when needed.
HostResult WriteSettings(const InstallLocations& locations);

// Where the settings are kept: the settings file, or on Windows the registry key, by its full
// name; empty when there is none.
std::string SettingsPlace();

// On Windows, why the text value valueName of the settings key, written there by another program,
// holds a character the viewer's code page lacks (FolderForViewer's message); empty when it has
// none or is missing, and always elsewhere, where the viewer takes the bytes as they are.
std::string StoredFolderNotNameable(std::string_view valueName);

struct ViewerStatus {
    // SettingsPlace()
    std::string SettingsFile;
    // As the viewer reads them at its start.
    InstallLocations Locations;
    bool MarkerPresent = false;
    bool ViewerRunning = false;
    bool CommandPending = false;
    // What stands at the command file's place when it is neither a command nor missing.
    std::string CommandInTheWay;
    // Why the stored DataDir cannot be named in the viewer's code page, as StoredFolderNotNameable
    // says; Locations.DataDir then holds the approximation the 8-bit reading made of it.
    std::string DataDirNotNameable;
};

ViewerStatus ReadStatus();

#ifndef _WIN32
struct SettingsValue {
    std::string_view Name;
    std::string_view Value;
    bool Written = false;
};

// The settings text with each value set: its first line, as the viewer finds it (blank, '#', ';'
// and '[' lines skipped, names matched without case), is rewritten in place with its line end
// kept, later lines of the same name are dropped, and missing values are appended.
std::string MergeSettings(std::string_view text, std::vector<SettingsValue>& values);
#endif

// Whether the viewer's presence marker is in dataDir; it may be stale after a viewer was killed.
bool PresenceMarkerExists(std::string_view dataDir);

// Whether a viewer may be there to take a command: one holds dataDir, a host holds the start lock
// while starting one, or a lock cannot be read. False only when both locks are free or missing.
bool ViewerRunsOrStarts(std::string_view dataDir);

// Whether a viewer holds dataDir: it keeps a lock on a file there while it runs, which the system
// releases when it ends, so a viewer that was killed counts as gone whatever files it left.
bool ViewerIsRunning(std::string_view dataDir);

// Where the viewer is looked for, in this order: Override (a path, or a bare name looked up on
// PathList), then "sorvhelp" in LibraryFolder and in OwnFolder, then "sorvhelp" in PathList's
// folders. On Windows the file is "sorvhelp.exe", a bare override without an extension gets
// ".exe", and PathList's folders are separated by ';'.
struct ViewerSearch {
    std::optional<std::string> Override;
    std::string OwnFolder;
    std::string PathList;
    std::string LibraryFolder;
};

// The search of this process: $SORVHELP_VIEWER when set and not empty, the folder of this
// process's executable (and on Windows that of the DLL holding this library, when it is another),
// and $PATH.
ViewerSearch CurrentViewerSearch();

// The executable found, or empty. An override path is returned when anything is there, even what
// cannot be executed, so that starting it reports why; a missing one is not found.
std::string FindViewer(const ViewerSearch& search);

struct StartResult {
    HostResult Result;
    bool Started = false;
    // The viewer's process, when started. It is not a child of the caller.
    pid_t Pid = -1;
    // Tells, while the caller keeps it, whether the started viewer has ended and how.
    std::shared_ptr<ViewerWatch> Watch{};
};

struct ViewerLaunch {
    // Set in the viewer's environment, over the caller's.
    std::vector<std::pair<std::string, std::string>> Environment;
    // On Linux, the descriptor of the start lock, which the viewer goes on holding until it holds
    // the data folder or ends, so that a host that gives up early leaves a viewer others see
    // starting. Elsewhere ignored.
    int StartLock = -1;
    // On Windows, the data folder the viewer is started for: it gets a handle to a named object
    // that says, while it lives, that a viewer for that folder starts or runs.
    std::string DataDir;
};

// Starts the executable without arguments, detached: in its own session, not a child of the
// caller, with stdin, stdout and stderr on /dev/null and no other descriptor inherited but the
// start lock and the pipe on which it says why it cannot start (SORVHELP_START_LOCK and
// SORVHELP_START_REPORT in its environment); on Windows a process of its own, without the
// caller's console and inheriting no handle. StartFailed, with the reason, when it cannot be
// executed.
StartResult StartViewer(const std::string& executable, const ViewerLaunch& launch = {});

// Held by a host while it checks for a viewer and starts one, so that concurrent hosts start one.
inline constexpr std::string_view StartLockName = ".HelpStart.lock";

// What a host program does before showing a page: starts the viewer found by
// CurrentViewerSearch unless a viewer holds dataDir (then Started is false); a marker left by a
// viewer that ended is no reason not to start one, and a close left by a host that died is
// withdrawn first, as it would close the viewer this host asks for. The check and the start are
// made under an advisory lock in dataDir, held until the started viewer holds the data folder, has
// ended, or timeout has passed (on Linux the viewer then goes on holding it); StartFailed when
// another host holds the lock past timeout, or when the viewer ends first (its exit status and
// the line it gave). A viewer started for another data folder than the settings' is given that
// folder, and the settings' program folder, in its environment.
StartResult StartViewerIfNeeded(std::string_view dataDir,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A show or a close as a host sends it: with start, StartViewerIfNeeded first, then SendCommand,
// one timeout for both.
HostResult StartAndSend(std::string_view dataDir, const ViewerRequest& request, bool start,
                        SendOptions options);

} // namespace sorvhelp::host
