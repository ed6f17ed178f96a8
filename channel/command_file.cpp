/*
 * Takes commands that a host leaves in a file, carries them out, and clears away those left
 * behind. A poll claims the file under a private name, condenses its text to a bounded length,
 * parses it and only then acts. Withdrawing a close uses the same parser, and the sweep knows
 * stale private copies by the shape of their name and their age.
 */
#include "channel/command_file.h"

#include "channel/number_reader.h"
#include "common/file_access.h"
#include "common/file_names.h"

#include <limits>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

HostCommand ReadHostCommand(std::string_view text) {
    NumberReader reader(text);
    HostCommand command;
    command.Command = reader.NextShort().value_or(0);
    if (command.Command == ShowPageCommand) {
        command.Language = reader.NextShort();
        command.Page = reader.NextShort();
        command.Anchor = reader.NextShort();
        if (auto flags = reader.Next(std::numeric_limits<std::int16_t>::min(),
                                     std::numeric_limits<std::uint16_t>::max())) {
            command.Flags = static_cast<std::uint16_t>(*flags);
        }
    }
    return command;
}

bool CommandTextCondenser::Add(std::string_view chunk) {
    for (const char c : chunk) {
        if (Kept.size() >= CommandTextLimit) {
            return false;
        }
        if (IsSpace(c)) {
            // A blank is only noted here and written before the next visible byte, so trailing
            // white space leaves nothing. The note outlives the call, so a run split between two
            // chunks still gives one blank.
            BlankPending = !Kept.empty();
            continue;
        }
        if (BlankPending) {
            Kept += ' ';
            BlankPending = false;
            // The blank may have taken the last byte allowed; without this second check the text
            // would grow one past the limit.
            if (Kept.size() >= CommandTextLimit) {
                return false;
            }
        }
        Kept += c;
    }
    return Kept.size() < CommandTextLimit;
}

bool ClaimByRenaming(const std::string& from, const std::string& to) {
    int error = 0;
    return MoveReplacing(from, to, error) == MoveOutcome::Moved;
}

void PollCommandFile(const std::string& path, std::int16_t& helpLanguage,
                     std::uint16_t& contentsFlags, CommandActions& actions,
                     const CommandClaimer& claim) {
    const FileState state = StateOf(path);
    if (state == FileState::NotRegular) {
        RemovePath(path);
    }
    if (state != FileState::Regular) {
        return;
    }
    // A file this viewer cannot open (another user's, not readable to it) is left where it is, for
    // its host to withdraw: taken, it would be lost unread and the host told it was carried out.
    if (ReadFileChunks(path, [](std::string_view) { return false; }) != FileState::Regular) {
        return;
    }
    TemporaryFile taken(path);
    if (!taken.Opened() || !claim(path, taken.Path)) {
        return;
    }
    CommandTextCondenser text;
    const FileState read =
        ReadFileChunks(taken.Path, [&](std::string_view chunk) { return text.Add(chunk); });
    // The copy goes before the command is acted on, and also when reading it failed: path no
    // longer holds it, so the next poll cannot meet it again.
    RemovePath(taken.Path);
    taken.Release();
    if (read != FileState::Regular) {
        return;
    }
    const HostCommand command = ReadHostCommand(text.Text());
    // A field that was not read leaves the caller's value as it was. Language and flags are stored
    // even when no page follows, so such a command changes the language and shows nothing.
    if (command.Language) {
        helpLanguage = *command.Language;
    }
    if (command.Flags) {
        contentsFlags = *command.Flags;
    }
    if (command.Command == ShowPageCommand && command.Page) {
        actions.ShowPage(*command.Page, command.Anchor.value_or(0));
    } else if (command.Command == CloseCommand) {
        actions.CloseViewer();
    }
}

bool WithdrawLeftClose(const std::string& path,
                       std::optional<std::chrono::milliseconds> placedOver) {
    const auto leftClose = [&](const std::string& at) {
        const FileText pending = ReadFileText(at, CommandTextLimit);
        return pending.State == FileState::Regular &&
               ReadHostCommand(pending.Text).Command == CloseCommand;
    };
    const std::optional<std::chrono::milliseconds> age = AgeOf(path);
    // An age equal to placedOver is not yet old enough: at a limit of 5000 ms, a file aged 5000 ms
    // stays.
    if (!age || (placedOver && *age <= *placedOver) || !leftClose(path)) {
        return false;
    }
    TemporaryFile aside(path);
    int error = 0;
    if (!aside.Opened() || MoveReplacing(path, aside.Path, error) != MoveOutcome::Moved) {
        return false;
    }
    // Looked at again, because the file moved may not be the one read before the move.
    if (leftClose(aside.Path)) {
        return true;
    }
    // Nothing is replaced here, since a host may have placed a newer command at path meanwhile.
    // Only a file put back is released from aside.
    if (MoveWithoutReplacing(aside.Path, path, error) == MoveOutcome::Moved) {
        aside.Release();
    }
    return false;
}

void RemoveStalePrivateCopies(std::string_view dataDir, std::chrono::milliseconds age) {
    StaleCopySweep sweep;
    sweep.Start(dataDir, age);
    while (sweep.Running()) {
        sweep.Step();
    }
}

void StaleCopySweep::Start(std::string_view dataDir, std::chrono::milliseconds age) {
    if (Running()) {
        return;
    }
    DataDir = dataDir;
    Age = age;
    Reader = std::make_unique<FolderReader>(dataDir.empty() ? std::string(1, PathSeparator)
                                                            : std::string(dataDir));
}

std::size_t StaleCopySweep::Step(std::size_t limit) {
    const std::string prefix = "." + std::string(CommandFileName) + ".";
    std::size_t read = 0;
    while (Reader != nullptr && read < limit) {
        const std::optional<std::string> name = Reader->Next();
        // The end shows only when a read finds no entry: in a folder of exactly 64, the first
        // slice returns 64 and Running stays true, then the next returns 0 and ends the pass.
        if (!name) {
            Reader.reset();
            break;
        }
        ++read;
        // Entries passed over here have already counted towards the limit, so a slice stays
        // bounded in a folder without copies. The exact length keeps out longer names that begin
        // alike.
        if (name->size() != prefix.size() + TemporarySuffixLength || !name->starts_with(prefix)) {
            continue;
        }
        const std::string copy = JoinPath(DataDir, *name);
        const std::optional<std::chrono::milliseconds> since = AgeOf(copy);
        if (since && *since > Age && KindOf(copy) != FileKind::Folder) {
            RemovePath(copy);
        }
    }
    return read;
}
