/*
 * Passes one-line commands to a viewer through a single file in a data folder, and reports what
 * state that folder is in. A request is range-checked and formatted, then sent as text in two
 * polling loops that share one deadline: the first places the command file without replacing
 * another, the second waits for it to disappear. The identity recorded when the file is placed
 * links them, as it tells this call's command from one another host put at the same path later.
 * Whether a viewer is there is judged by file locks; the presence marker only words messages and
 * fills the status report.
 */
#include "host/host_channel.h"
#include "host/viewer_launch_platform.h"

#include "channel/command_file.h"
#include "channel/presence_marker.h"
#include "common/file_access.h"
#include "common/file_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

namespace sorvhelp::host {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The lower bound serves all four numbers of a request, flags included; only the upper bound
// differs for flags. Both are 64-bit, so a request's number is compared before anything narrows
// it.
constexpr std::int64_t FieldMinimum = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t FieldMaximum = std::numeric_limits<std::int16_t>::max();

HostResult Fail(HostOutcome outcome, std::string message) {
    return {outcome, std::move(message)};
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Drops needless decimals: 5000 ms gives "5 s", 1500 ms goes through ".500" to "1.5 s", and 50 ms
// goes through ".050" to "0.05 s".
std::string Seconds(std::chrono::milliseconds duration) {
    std::string text = std::to_string(duration.count() / 1000);
    if (const auto fraction = duration.count() % 1000; fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%03d", static_cast<int>(fraction));
        text += digits;
        // Ends at a non-zero digit at the latest, because the fraction is not zero here, so the
        // decimal point is never reached.
        while (text.back() == '0') {
            text.pop_back();
        }
    }
    return text + " s";
}

// Sleeps one poll interval, never past the deadline.
void PollPause(Clock::time_point deadline, std::chrono::milliseconds interval) {
    const Clock::duration left = deadline - Clock::now();
    // The floor of 1 ms keeps an interval of zero or less from turning the callers' loops into a
    // busy spin. If the deadline has already passed, left is negative and the sleep returns at
    // once.
    const Clock::duration pause = std::max<Clock::duration>(interval, 1ms);
    std::this_thread::sleep_for(std::min(left, pause));
}

// Whether the file placed at path is gone: deleted, or replaced by another host's command.
bool Taken(const std::string& path, const FileIdentity& placed) {
    // A file that is there but whose identity cannot be read counts as not taken, so the caller
    // goes on polling instead of reporting a success it cannot show.
    const std::optional<FileIdentity> found = IdentityOf(path);
    return !PathExists(path) || (found && *found != placed);
}

enum class Withdrawal { Withdrawn, AlreadyTaken, Stays };

// Takes back a command this host placed, unless a viewer took it first: the file is renamed
// aside, which only one of them can do, then deleted when it is the one placed. Anything else
// that was moved aside (another host's command, placed after a viewer took this one) is put back
// untouched.
Withdrawal Withdraw(const std::string& commandPath, const FileIdentity& placed) {
    TemporaryFile aside(commandPath);
    int error = 0;
    if (!aside.Opened()) {
        return Withdrawal::Stays;
    }
    // The rename decides the race with a viewer: if it succeeds, no viewer can find the command at
    // its path any more, and if the source is missing, someone else had it first. Looking at the
    // file before deleting it would leave a gap between the two steps.
    const MoveOutcome moved = MoveReplacing(commandPath, aside.Path, error);
    if (moved == MoveOutcome::Missing) {
        return Withdrawal::AlreadyTaken;
    }
    if (moved != MoveOutcome::Moved) {
        return Withdrawal::Stays;
    }
    // The identity is read after the move, when nobody else is using the file under its new name.
    // On a match the return ends aside's lifetime, and that deletes the command.
    if (IdentityOf(aside.Path) == placed) {
        return Withdrawal::Withdrawn;
    }
    // Must not replace: a further command may have been placed while the path was free. After a
    // successful move the file belongs at commandPath again, so aside gives up its claim on it.
    if (MoveWithoutReplacing(aside.Path, commandPath, error) == MoveOutcome::Moved) {
        aside.Release();
    }
    return Withdrawal::AlreadyTaken;
}

// Words the state for a message; no decision rests on it. The order matters: a held viewer lock
// outranks a start in progress, and a marker is called stale only after both have been ruled out.
std::string ViewerPresence(std::string_view dataDir) {
    const std::string marker(PresenceMarkerName);
    const bool present = PresenceMarkerExists(dataDir);
    if (ViewerIsRunning(dataDir)) {
        return std::string("a viewer runs") + (present ? "" : " (without " + marker + ")") +
               " but does not take commands";
    }
    if (ProbeFileLock(JoinPath(dataDir, StartLockName)) == LockState::Held ||
        StartedViewerAlive(dataDir)) {
        return "a viewer is being started but does not hold the data folder yet";
    }
    if (present) {
        return "no viewer runs: " + marker + " is stale, left by a viewer that ended";
    }
    return "no viewer runs (no " + marker + ")";
}

// Says what stands at path when it is not a regular file; empty when it is one or is missing.
std::string InTheWay(const std::string& path) {
    const FileKind kind = KindOf(path);
    if (kind == FileKind::Missing || kind == FileKind::Regular) {
        return {};
    }
    return path + " is " + std::string(KindText(kind)) + ", not a regular file";
}

// CheckWritableDataFolder compares WhyNotAFolder's answer with this exact text to accept a missing
// folder, so adding detail to the answer would make such folders refused.
constexpr std::string_view MissingFolderText = "does not exist";

// Has to stay at the very start of the reason Why builds: SendCommandText tests for this prefix to
// answer StartFailed rather than NotTaken.
constexpr std::string_view StartedViewerEndedText = "the viewer this call started ended";

// Whether the viewer a call counts on is gone: for a call that expects one (OnlyToAViewer) or
// started one. Looked at every tenth of a second, as each look locks the lock files an instant.
class ViewerGoneCheck {
  public:
    ViewerGoneCheck(std::string_view dataDir, const SendOptions& options)
        : DataDir(dataDir), Options(options),
          Watching(options.OnlyToAViewer || options.StartedViewer != nullptr) {}

    // Why, or empty while a viewer runs or starts.
    std::string Why() {
        // An empty answer also means that nothing is being watched or that the next look is not
        // due yet, so the loops can ask on every poll at little cost.
        if (!Watching || Clock::now() < NextLook) {
            return {};
        }
        NextLook = Clock::now() + 100ms;
        // Asked before the locks, because the watch can give the exit status, while free locks
        // only show that nobody is there.
        if (Options.StartedViewer != nullptr) {
            if (std::string ended = Options.StartedViewer->Ended(); !ended.empty()) {
                return std::string(StartedViewerEndedText) + " before it took the command, with " +
                       ended;
            }
        }
        if (!ViewerRunsOrStarts(DataDir)) {
            return "the viewer closed before it took the command: " + ViewerPresence(DataDir);
        }
        return {};
    }

  private:
    // Neither the folder text nor the options are copied; both must outlive this object, as the
    // parameters of SendCommandText do.
    std::string_view DataDir;
    const SendOptions& Options;
    bool Watching;
    // The first look comes a tenth of a second after construction, so a call with a timeout of 50
    // ms normally reaches its deadline without one.
    Clock::time_point NextLook = Clock::now() + 100ms;
};

HostResult CheckDataFolder(std::string_view dataDir) {
    if (dataDir.empty()) {
        return Fail(HostOutcome::NoDataFolder, "no data folder given");
    }
    if (const std::string why = WhyNotAFolder(std::string(dataDir)); !why.empty()) {
        return Fail(HostOutcome::DataFolderMissing,
                    "the data folder " + std::string(dataDir) + " " + why);
    }
    return {};
}

} // namespace

// The answer is worded to follow the folder's name, as in "the data folder X does not exist", so
// callers put the path in front.
std::string WhyNotAFolder(const std::string& path) {
    if (IsFolder(path)) {
        return {};
    }
#ifdef _WIN32
    // The viewer's 8-bit file calls name no path of MAX_PATH characters or more.
    if (constexpr std::size_t limit = 259; path.size() > limit) {
        return "has " + std::to_string(path.size()) + " characters, more than the " +
               std::to_string(limit) + " the viewer's file calls can name";
    }
#endif
    if (const FileKind kind = KindOf(path); kind != FileKind::Missing && kind != FileKind::Other) {
        return "is " + std::string(KindText(kind)) + ", not a folder";
    }
    std::error_code error;
    (void)std::filesystem::symlink_status(path, error);
    // A missing component and a component that is itself a file both mean nothing exists at the
    // path. Other errors, such as a denied permission, keep the system's own reason, so they are
    // not mistaken for a folder still to be made.
    if (!error || error == std::errc::no_such_file_or_directory ||
        error == std::errc::not_a_directory) {
        return std::string(MissingFolderText);
    }
    return "cannot be reached: " + error.message();
}

HostResult CheckWritableDataFolder(const std::string& folder) {
    if (const std::string why = WhyNotAFolder(folder); !why.empty()) {
        if (why == MissingFolderText) {
            return {};
        }
        return Fail(HostOutcome::DataFolderMissing, "the data folder " + folder + " " + why);
    }
    // Creates a file where a send would create its own, which also finds obstacles that permission
    // bits do not show, such as a read-only file system. The probe goes away with this object.
    const TemporaryFile probe(JoinPath(folder, CommandFileName));
    if (!probe.Opened()) {
        return Fail(HostOutcome::WriteFailed, "nothing can be written in the data folder " +
                                                  folder + ": " + ErrorText(probe.Error));
    }
    return {};
}

// A close carries no numbers and passes at once. For a page request the first number out of range
// ends the check and is the one named.
HostResult CheckRequest(const ViewerRequest& request) {
    const auto* show = std::get_if<ShowPageRequest>(&request);
    if (show == nullptr) {
        return {};
    }
    const std::pair<const char*, std::int64_t> fields[] = {
        {"language", show->Language},
        {"page", show->Page},
        {"anchor", show->Anchor},
        {"flags", show->Flags},
    };
    for (const auto& [name, number] : fields) {
        // Flags may be written signed or unsigned, so -1 and 65535 both pass and 65536 is refused,
        // while a page of 32768 is already too large.
        const std::int64_t maximum =
            std::string_view(name) == "flags" ? FlagsMaximum : FieldMaximum;
        if (number < FieldMinimum || number > maximum) {
            return Fail(HostOutcome::OutOfRange, std::string(name) + " " + std::to_string(number) +
                                                     " is outside -32768.." +
                                                     std::to_string(maximum));
        }
    }
    return {};
}

// Language 2, page 15, anchor 0 and flags 2 become "1 2 15 0 2".
std::string FormatRequest(const ViewerRequest& request) {
    if (const auto* show = std::get_if<ShowPageRequest>(&request)) {
        return std::to_string(ShowPageCommand) + " " + std::to_string(show->Language) + " " +
               std::to_string(show->Page) + " " + std::to_string(show->Anchor) + " " +
               std::to_string(show->Flags);
    }
    return std::to_string(CloseCommand);
}

HostResult SendCommand(std::string_view dataDir, const ViewerRequest& request,
                       const SendOptions& options) {
    // Runs before the folder is looked at, so a refused request leaves no trace there.
    if (HostResult checked = CheckRequest(request); !checked.Ok()) {
        return checked;
    }
    return SendCommandText(dataDir, FormatRequest(request), options);
}

HostResult SendCommandText(std::string_view dataDir, std::string_view text,
                           const SendOptions& options) {
    if (HostResult checked = CheckDataFolder(dataDir); !checked.Ok()) {
        return checked;
    }
    if (options.OnlyToAViewer && !ViewerRunsOrStarts(dataDir)) {
        return Fail(HostOutcome::NoViewer, ViewerPresence(dataDir) + ", so nothing was sent");
    }
    // Read from the text, not from a request, so a close sent directly through SendCommandText is
    // treated as a close too.
    const bool closing = ReadHostCommand(text).Command == CloseCommand;
    // A negative timeout counts as zero. Both loops act once before they look at the clock, so
    // even then a free path gets the command and one check whether it was taken.
    const std::chrono::milliseconds timeout = std::max(options.Timeout, 0ms);
    // Set once for both loops: if an earlier command uses up 3 s of a 5 s timeout, 2 s remain for
    // this one to be taken.
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::string commandPath = JoinPath(dataDir, CommandFileName);
    ViewerGoneCheck gone(dataDir, options);
    // What a call whose viewer is gone answers: a close has what it asked for.
    const auto answerGone = [&](const std::string& why) -> HostResult {
        if (closing) {
            return {};
        }
        if (options.StartedViewer != nullptr && why.starts_with(StartedViewerEndedText)) {
            return Fail(HostOutcome::StartFailed, why);
        }
        return Fail(HostOutcome::NotTaken, why + ", so the command will not be carried out");
    };
    FileIdentity placed;
    for (;;) {
        // Only a regular file is a command: anything else there is removed, as the viewer does.
        if (StateOf(commandPath) == FileState::NotRegular) {
            RemovePath(commandPath);
        }
        // This test only spares a useless temporary file. A command placed by another host after
        // it is caught by the rename below, which then reports neither success nor failure, and
        // the loop waits for another turn.
        if (!PathExists(commandPath)) {
            // Written afresh on every attempt, so no temporary file outlives an attempt. A viewer
            // run by another user of a shared folder must be able to read it.
            TemporaryFile temporary(commandPath, FileAudience::AsUmaskAllows);
            if (!temporary.Opened() || !temporary.Fill(text, false)) {
                return Fail(HostOutcome::WriteFailed, "nothing can be written in the data folder " +
                                                          std::string(dataDir) + ": " +
                                                          ErrorText(temporary.Error));
            }
            int error = 0;
            const MoveOutcome placement = MoveWithoutReplacing(temporary.Path, commandPath, error);
            if (placement == MoveOutcome::Failed || placement == MoveOutcome::Missing) {
                return Fail(HostOutcome::WriteFailed, "cannot rename a command file to " +
                                                          commandPath + ": " + ErrorText(error));
            }
            if (placement == MoveOutcome::Moved) {
                // The file now lives at commandPath, so the temporary must no longer delete it. A
                // rename keeps a file's identity, which is why the temporary's identity also
                // identifies the placed command.
                temporary.Release();
                placed = temporary.Identity;
                break;
            }
        }
        // Nothing of this call is in the folder yet, so a vanished viewer can be answered without
        // withdrawing anything.
        if (const std::string why = gone.Why(); !why.empty()) {
            return answerGone(why);
        }
        if (Clock::now() >= deadline) {
            // A removal was already tried in this turn, so something other than a regular file
            // still standing here could not be cleared, and waiting for a viewer to take it would
            // not help.
            if (std::string blocker = InTheWay(commandPath); !blocker.empty()) {
                return Fail(HostOutcome::WriteFailed,
                            blocker + ", and cannot be removed, so no command can be placed");
            }
            return Fail(HostOutcome::EarlierCommandPending,
                        "an earlier command in " + commandPath + " was still pending after " +
                            Seconds(options.Waited + timeout) + ", so none was sent; " +
                            ViewerPresence(dataDir));
        }
        PollPause(deadline, options.PollInterval);
    }
    if (!options.WaitUntilTaken) {
        return {};
    }
    // A close is over once the viewer has let go of the data folder, which it does as it closes.
    const auto taken = [&]() -> HostResult {
        // The deadline ends this wait without an error, because the close has been taken and can
        // no longer be withdrawn.
        while (closing && ViewerIsRunning(dataDir) && Clock::now() < deadline) {
            PollPause(deadline, options.PollInterval);
        }
        return {};
    };
    for (;;) {
        // Tested before the viewer and the clock, so a command taken just before the viewer closed
        // or time ran out still counts as taken.
        if (Taken(commandPath, placed)) {
            return taken();
        }
        const std::string why = gone.Why();
        if (!why.empty() || Clock::now() >= deadline) {
            // Both a vanished viewer and a passed deadline go through the withdrawal, since a
            // viewer may have taken the file after the test above; only the rename settles which
            // it was.
            const Withdrawal withdrawal = Withdraw(commandPath, placed);
            if (withdrawal == Withdrawal::AlreadyTaken) {
                return taken();
            }
            // A close counts as done here only if its file was really removed. One that stays
            // could still close a viewer started later, so it is reported as NotTaken below.
            if (!why.empty() && withdrawal == Withdrawal::Withdrawn) {
                return answerGone(why);
            }
            return Fail(HostOutcome::NotTaken,
                        "the command was not taken within " + Seconds(options.Waited + timeout) +
                            (withdrawal == Withdrawal::Withdrawn
                                 ? " and was withdrawn"
                                 : " and could not be withdrawn from " + commandPath) +
                            "; " + ViewerPresence(dataDir));
        }
        PollPause(deadline, options.PollInterval);
    }
}

HostResult CheckFolderText(std::string_view valueName, std::string_view folder) {
    const std::string name(valueName);
    if (folder.empty()) {
        return Fail(HostOutcome::InvalidFolder, name + " is empty");
    }
    // The capacity itself is already too long: with the 500 bytes the header gives, 499 pass and
    // 500 are refused, hence the minus one in the message.
    if (folder.size() >= ValueCapacity) {
        return Fail(HostOutcome::InvalidFolder, name + " has " + std::to_string(folder.size()) +
                                                    " bytes; the viewer reads at most " +
                                                    std::to_string(ValueCapacity - 1));
    }
    // The explicit length of 3 is needed, as a view built from the literal alone would stop at the
    // zero byte and not search for it.
    if (folder.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) {
        return Fail(HostOutcome::InvalidFolder, name + " holds a line end or a zero byte, " +
#ifdef _WIN32
                                                    "which no folder name holds"
#else
                                                    "which the settings file cannot keep"
#endif
        );
    }
    return {};
}

// Each field is looked up separately, so a viewer that starts or ends meanwhile can leave them
// disagreeing. With no data folder in the settings, the fields about its contents keep their
// defaults.
ViewerStatus ReadStatus() {
    ViewerStatus status;
    status.SettingsFile = SettingsPlace();
    status.Locations = LookUpInstallLocations();
    status.DataDirNotNameable = StoredFolderNotNameable("DataDir");
    if (!status.Locations.DataDir.empty()) {
        const std::string commandPath = JoinPath(status.Locations.DataDir, CommandFileName);
        status.MarkerPresent = PresenceMarkerExists(status.Locations.DataDir);
        status.ViewerRunning = ViewerIsRunning(status.Locations.DataDir);
        status.CommandPending = StateOf(commandPath) == FileState::Regular;
        status.CommandInTheWay = InTheWay(commandPath);
    }
    return status;
}

bool PresenceMarkerExists(std::string_view dataDir) {
    return !dataDir.empty() && PathExists(JoinPath(dataDir, PresenceMarkerName));
}

bool ViewerRunsOrStarts(std::string_view dataDir) {
    for (std::string_view lock : {ViewerLockName, StartLockName}) {
        const LockState state = ProbeFileLock(JoinPath(dataDir, lock));
        // Any state but free or missing counts as a viewer, an unreadable lock included, so in
        // doubt a sender waits until its deadline instead of answering NoViewer at once.
        if (state != LockState::Free && state != LockState::Missing) {
            return true;
        }
    }
    return StartedViewerAlive(dataDir);
}

// Stricter than ViewerRunsOrStarts: only a lock seen to be held counts, so an unreadable one gives
// false here and true there. An empty folder gives false without a probe.
bool ViewerIsRunning(std::string_view dataDir) {
    return !dataDir.empty() && ProbeFileLock(JoinPath(dataDir, ViewerLockName)) == LockState::Held;
}

} // namespace sorvhelp::host
