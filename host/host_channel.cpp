#include "host/host_channel.h"

#include "channel/command_file.h"
#include "channel/presence_marker.h"
#include "common/file_names.h"
#include "settings/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::int64_t FieldMinimum = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t FieldMaximum = std::numeric_limits<std::int16_t>::max();

HostResult Fail(HostOutcome outcome, std::string message) {
    return {outcome, std::move(message)};
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string Seconds(std::chrono::milliseconds duration) {
    std::string text = std::to_string(duration.count() / 1000);
    if (const auto fraction = duration.count() % 1000; fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%03d", static_cast<int>(fraction));
        text += digits;
        while (text.back() == '0') {
            text.pop_back();
        }
    }
    return text + " s";
}

// Sleeps one poll interval, never past the deadline.
void PollPause(Clock::time_point deadline, std::chrono::milliseconds interval) {
    const Clock::duration left = deadline - Clock::now();
    const Clock::duration pause = std::max<Clock::duration>(interval, 1ms);
    std::this_thread::sleep_for(std::min(left, pause));
}

bool WriteAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A temporary file beside its final name, unlinked on destruction unless it was moved into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string pattern) : Path(std::move(pattern)) {
        Descriptor = mkostemp(Path.data(), O_CLOEXEC);
        if (Descriptor < 0) {
            Error = errno;
            Path.clear();
        }
    }
    ~TemporaryFile() {
        Close();
        if (!Path.empty()) {
            unlink(Path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Opened() const { return Descriptor >= 0; }
    // Writes the whole text and closes the file; the file's identity is kept for later checks.
    bool Fill(std::string_view text, bool durable, std::optional<mode_t> mode = std::nullopt) {
        struct stat info {};
        const bool done = WriteAll(Descriptor, text) && (!mode || fchmod(Descriptor, *mode) == 0) &&
                          (!durable || fsync(Descriptor) == 0) && fstat(Descriptor, &info) == 0;
        Error = done ? 0 : errno;
        Device = info.st_dev;
        Inode = info.st_ino;
        return Close() && done;
    }
    void Release() { Path.clear(); }

    std::string Path;
    int Error = 0;
    dev_t Device = 0;
    ino_t Inode = 0;

  private:
    bool Close() {
        if (Descriptor < 0) {
            return true;
        }
        const bool closed = close(Descriptor) == 0;
        Descriptor = -1;
        if (!closed && Error == 0) {
            Error = errno;
        }
        return closed;
    }
    int Descriptor = -1;
};

enum class RenameOutcome { Placed, Occupied, Failed };

// Renames without replacing a file already at the destination, where the file system can; a
// plain rename is the fallback, the earlier wait having made a replacement unlikely.
RenameOutcome PlaceWithoutReplacing(const std::string& from, const std::string& to, int& error) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return RenameOutcome::Placed;
    }
    if (errno == EEXIST) {
        return RenameOutcome::Occupied;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = errno;
        return RenameOutcome::Failed;
    }
#endif
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return RenameOutcome::Placed;
    }
    error = errno;
    return RenameOutcome::Failed;
}

// Whether the file placed at path is gone: deleted, or replaced by another host's command.
bool Taken(const std::string& path, dev_t device, ino_t inode) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    return info.st_dev != device || info.st_ino != inode;
}

std::string ViewerPresence(std::string_view dataDir) {
    if (PresenceMarkerExists(dataDir)) {
        return std::string("a viewer seems to run (") + std::string(PresenceMarkerName) +
               " is present) but does not take commands; the marker may be stale";
    }
    return std::string("no viewer seems to run (no ") + std::string(PresenceMarkerName) + ")";
}

HostResult CheckDataFolder(std::string_view dataDir) {
    if (dataDir.empty()) {
        return Fail(HostOutcome::NoDataFolder, "no data folder given");
    }
    if (!IsFolder(std::string(dataDir))) {
        return Fail(HostOutcome::DataFolderMissing,
                    "the data folder " + std::string(dataDir) + " does not exist");
    }
    return {};
}

struct SettingsValue {
    std::string_view Name;
    std::string_view Value;
    bool Written = false;
};

// The settings text with each value set: its first line, as the viewer finds it (blank, '#', ';'
// and '[' lines skipped, names matched without case), is rewritten in place with its line end
// kept, later lines of the same name are dropped, and missing values are appended.
std::string MergeSettings(std::string_view text, std::vector<SettingsValue>& values) {
    std::string merged;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view whole =
            end == std::string_view::npos ? text : text.substr(0, end + 1);
        text.remove_prefix(whole.size());
        std::string_view line = whole;
        if (!line.empty() && line.back() == '\n') {
            line.remove_suffix(1);
        }
        SettingsValue* match = nullptr;
        if (const std::optional<SettingsLine> entry = ParseSettingsLine(line)) {
            for (SettingsValue& value : values) {
                if (SameSettingsName(entry->Name, value.Name)) {
                    match = &value;
                }
            }
        }
        if (match == nullptr) {
            merged += whole;
        } else if (!match->Written) {
            // The line end is kept as it was, CR included.
            const std::size_t textEnd = line.size() - (line.ends_with('\r') ? 1 : 0);
            merged += std::string(match->Name) + "=" + std::string(match->Value);
            merged += whole.substr(textEnd);
            match->Written = true;
        }
    }
    for (SettingsValue& value : values) {
        if (!value.Written) {
            if (!merged.empty() && merged.back() != '\n') {
                merged += '\n';
            }
            merged += std::string(value.Name) + "=" + std::string(value.Value) + "\n";
            value.Written = true;
        }
    }
    return merged;
}

// The whole file, or nothing with error set (ENOENT when it does not exist).
std::optional<std::string> ReadExisting(const std::string& path, int& error) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = errno;
            close(descriptor);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(count));
    }
    close(descriptor);
    return text;
}

} // namespace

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
        if (number < FieldMinimum || number > FieldMaximum) {
            return Fail(HostOutcome::OutOfRange, std::string(name) + " " + std::to_string(number) +
                                                     " is outside -32768..32767");
        }
    }
    return {};
}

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
    const std::chrono::milliseconds timeout = std::max(options.Timeout, 0ms);
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::string commandPath = JoinPath(dataDir, CommandFileName);
    const std::string pattern = JoinPath(dataDir, "." + std::string(CommandFileName) + ".XXXXXX");
    dev_t device = 0;
    ino_t inode = 0;
    for (;;) {
        if (!PathExists(commandPath)) {
            // Written afresh on every attempt, so no temporary file outlives an attempt.
            TemporaryFile temporary(pattern);
            if (!temporary.Opened() || !temporary.Fill(text, false)) {
                return Fail(HostOutcome::WriteFailed, "cannot write a command file in " +
                                                          std::string(dataDir) + ": " +
                                                          ErrorText(temporary.Error));
            }
            int error = 0;
            const RenameOutcome placement =
                PlaceWithoutReplacing(temporary.Path, commandPath, error);
            if (placement == RenameOutcome::Failed) {
                return Fail(HostOutcome::WriteFailed, "cannot rename a command file to " +
                                                          commandPath + ": " + ErrorText(error));
            }
            if (placement == RenameOutcome::Placed) {
                temporary.Release();
                device = temporary.Device;
                inode = temporary.Inode;
                break;
            }
        }
        if (Clock::now() >= deadline) {
            return Fail(HostOutcome::EarlierCommandPending,
                        "an earlier command in " + commandPath + " was still pending after " +
                            Seconds(timeout) + ", so none was sent; " + ViewerPresence(dataDir));
        }
        PollPause(deadline, options.PollInterval);
    }
    if (!options.WaitUntilTaken) {
        return {};
    }
    for (;;) {
        if (Taken(commandPath, device, inode)) {
            return {};
        }
        if (Clock::now() >= deadline) {
            return Fail(HostOutcome::NotTaken, "the command was not taken within " +
                                                   Seconds(timeout) + " and stays in " +
                                                   commandPath + "; " + ViewerPresence(dataDir));
        }
        PollPause(deadline, options.PollInterval);
    }
}

HostResult CheckFolderText(std::string_view valueName, std::string_view folder) {
    const std::string name(valueName);
    if (folder.empty()) {
        return Fail(HostOutcome::InvalidFolder, name + " is empty");
    }
    if (folder.size() >= ValueCapacity) {
        return Fail(HostOutcome::InvalidFolder, name + " has " + std::to_string(folder.size()) +
                                                    " bytes; the viewer reads at most " +
                                                    std::to_string(ValueCapacity - 1));
    }
    if (folder.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) {
        return Fail(HostOutcome::InvalidFolder,
                    name + " holds a line end or a zero byte, which the settings file cannot keep");
    }
    return {};
}

HostResult WriteSettings(const InstallLocations& locations) {
    if (HostResult checked = CheckFolderText("ProgramDir", locations.ProgramDir); !checked.Ok()) {
        return checked;
    }
    if (HostResult checked = CheckFolderText("DataDir", locations.DataDir); !checked.Ok()) {
        return checked;
    }
    std::string path = UserSettingsFile();
    if (path.empty()) {
        return Fail(HostOutcome::NoConfigFolder,
                    "neither XDG_CONFIG_HOME nor HOME is set, so there is no settings folder");
    }
    // A settings file kept elsewhere through a link is updated where it lies.
    std::error_code ignored;
    if (std::filesystem::is_symlink(path, ignored)) {
        const std::filesystem::path target = std::filesystem::canonical(path, ignored);
        if (!target.empty()) {
            path = target.string();
        }
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code created;
    std::filesystem::create_directories(folder, created);
    if (created || !IsFolder(folder.string())) {
        return Fail(HostOutcome::WriteFailed,
                    "cannot create the folder " + folder.string() +
                        (created ? ": " + created.message() : std::string()));
    }
    int error = 0;
    std::optional<std::string> existing = ReadExisting(path, error);
    if (!existing && error != ENOENT) {
        return Fail(HostOutcome::WriteFailed, "cannot read " + path + ": " + ErrorText(error));
    }
    std::optional<mode_t> mode;
    struct stat info {};
    if (existing && stat(path.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    }
    std::vector<SettingsValue> values = {{"ProgramDir", locations.ProgramDir},
                                         {"DataDir", locations.DataDir}};
    const std::string text = MergeSettings(existing.value_or(""), values);
    TemporaryFile temporary(
        (folder / ("." + std::filesystem::path(path).filename().string() + ".XXXXXX")).string());
    if (!temporary.Opened() || !temporary.Fill(text, true, mode)) {
        return Fail(HostOutcome::WriteFailed, "cannot write a settings file in " + folder.string() +
                                                  ": " + ErrorText(temporary.Error));
    }
    if (std::rename(temporary.Path.c_str(), path.c_str()) != 0) {
        return Fail(HostOutcome::WriteFailed,
                    "cannot rename a settings file to " + path + ": " + ErrorText(errno));
    }
    temporary.Release();
    return {};
}

ViewerStatus ReadStatus() {
    ViewerStatus status;
    status.SettingsFile = UserSettingsFile();
    status.Locations = LookUpInstallLocations();
    if (!status.Locations.DataDir.empty()) {
        status.MarkerPresent = PresenceMarkerExists(status.Locations.DataDir);
        status.CommandPending = PathExists(JoinPath(status.Locations.DataDir, CommandFileName));
    }
    return status;
}

bool PresenceMarkerExists(std::string_view dataDir) {
    return !dataDir.empty() && PathExists(JoinPath(dataDir, PresenceMarkerName));
}
