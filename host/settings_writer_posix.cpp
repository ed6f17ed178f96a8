/*
 * Stores the program and data folders in the user's settings file and leaves its other lines as
 * they were. WriteSettings checks both folders, finds and reads the file, has MergeSettings build
 * the new text, and puts that in place by renaming a finished temporary file over the old one. A
 * failure on the way therefore leaves the old file intact. The folder conversions have nothing to
 * do on this platform and simply succeed.
 */
#include "host/host_channel.h"

#include "common/file_access.h"
#include "settings/settings_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace sorvhelp::host {

// The settings writer on the per-user settings file the viewer reads.

namespace {

HostResult Fail(HostOutcome outcome, std::string message) {
    return {outcome, std::move(message)};
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

} // namespace

// Goes through the text line by line, then appends the values that no line named. Written marks a
// value as placed, so the caller passes values with it unset. With /p for ProgramDir and /d for
// DataDir, the lines "DataDir=/x", "Other=1", "DataDir=/y" become "DataDir=/d", "Other=1",
// "ProgramDir=/p".
std::string MergeSettings(std::string_view text, std::vector<SettingsValue>& values) {
    std::string merged;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Includes the newline, so that lines kept as they are go over byte for byte. A last line
        // without one is taken to the end of the text.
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
        // Lines that do not parse or name another setting are kept. A further line for a value
        // already written matches neither branch and is dropped, which leaves one line per
        // setting.
        if (match == nullptr) {
            merged += whole;
        } else if (!match->Written) {
            // The line end is kept as it was, CR included.
            const std::size_t textEnd = line.size() - (line.ends_with('\r') ? 1 : 0);
            merged += std::string(match->Name) + "=" + std::string(match->Value);
            // For "DataDir=/x\r\n" line has 11 characters and textEnd is 10, so "\r\n" is added.
            // For a last line without a line end this adds nothing.
            merged += whole.substr(textEnd);
            match->Written = true;
        }
    }
    for (SettingsValue& value : values) {
        if (!value.Written) {
            // Without this, a value appended after an unfinished last line would run into it.
            if (!merged.empty() && merged.back() != '\n') {
                merged += '\n';
            }
            merged += std::string(value.Name) + "=" + std::string(value.Value) + "\n";
            value.Written = true;
        }
    }
    return merged;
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
        // Renaming onto the link would replace the link and leave its target unchanged. If the
        // target cannot be resolved, canonical gives an empty path and the link's own path is
        // used.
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
    // Read whole, however long its lines: the viewer reads past any of them.
    const FileText existing =
        ReadFileText(path, std::numeric_limits<std::size_t>::max(), FinalLink::Followed);
    if (existing.State == FileState::NotRegular) {
        return Fail(HostOutcome::WriteFailed, path + " is not a regular file");
    }
    // Stopping here keeps a file that could not be read from being replaced by one without its
    // other settings.
    if (existing.State == FileState::Failed) {
        return Fail(HostOutcome::WriteFailed,
                    "cannot read " + path + ": " + ErrorText(existing.Error));
    }
    std::optional<unsigned> mode;
    struct stat info {};
    if (existing.State == FileState::Regular && stat(path.c_str(), &info) == 0) {
        // Drops the file type and keeps the permission bits, so 0100600 becomes 0600. For a new
        // file mode stays unset.
        mode = info.st_mode & 07777;
    }
    std::vector<SettingsValue> values = {{"ProgramDir", locations.ProgramDir},
                                         {"DataDir", locations.DataDir}};
    const std::string text = MergeSettings(existing.Text, values);
    TemporaryFile temporary(path);
    if (!temporary.Opened() || !temporary.Fill(text, true, mode)) {
        return Fail(HostOutcome::WriteFailed, "cannot write a settings file in " + folder.string() +
                                                  ": " + ErrorText(temporary.Error));
    }
    // POSIX rename replaces the old file in one step, so a reader finds either the old text or the
    // new one. Both paths must lie on the same file system.
    if (std::rename(temporary.Path.c_str(), path.c_str()) != 0) {
        return Fail(HostOutcome::WriteFailed,
                    "cannot rename a settings file to " + path + ": " + ErrorText(errno));
    }
    // Called only once the rename has succeeded. On the failure returns above, the object still
    // owns its file when it is destroyed.
    temporary.Release();
    return {};
}

std::string SettingsPlace() {
    return UserSettingsFile();
}

// File names are plain bytes here, so the UTF-8 text is used unchanged and no folder is refused.
HostResult FolderForViewer(std::string_view, std::string_view utf8, std::string& folder) {
    folder = utf8;
    return {};
}

// An empty text means there is no objection, and callers go on to read the setting.
std::string StoredFolderNotNameable(std::string_view) {
    return {};
}

} // namespace sorvhelp::host
