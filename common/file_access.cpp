/*
 * Builds limited whole-file reads, file replacement and folder listing on the chunk reads,
 * temporary files and renames that each platform supplies. Both ReadFileText overloads go through
 * ReadLimited and differ in the source of the chunks. ReplaceFileText fills a temporary file,
 * renames it and then releases it, in that order, so that an early return leaves the removal to
 * the temporary's destructor.
 */
#include "common/file_access.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <utility>

// What the file layer does the same way on every platform, on top of its platform's calls.

namespace {

// Reads through read, the first limit bytes kept.
FileText ReadLimited(
    std::size_t limit,
    const std::function<FileState(const std::function<bool(std::string_view chunk)>& consume,
                                  int* error)>& read) {
    FileText result;
    result.State = read(
        [&](std::string_view chunk) {
            // Text never grows past limit, so the subtraction cannot wrap. With a limit of 10 and
            // two chunks of 6 bytes, room is 10 and then 4: the second chunk gives 4 bytes, Whole
            // turns false and the reading stops. A file of exactly 10 bytes stays whole.
            const std::size_t room = limit - result.Text.size();
            result.Text.append(chunk.substr(0, room));
            result.Whole = chunk.size() <= room;
            return result.Whole;
        },
        &result.Error);
    // A read that fails midway has already appended chunks; a caller must not take them for the
    // content.
    if (result.State != FileState::Regular) {
        result.Text.clear();
    }
    return result;
}

} // namespace

FileText ReadFileText(const std::string& path, std::size_t limit, FinalLink link) {
    return ReadLimited(limit, [&](const auto& consume, int* error) {
        return ReadFileChunks(path, consume, link, error);
    });
}

FileText ReadFileText(const HeldFile& file, std::size_t limit) {
    return ReadLimited(limit, [&](const auto& consume, int* error) {
        return ReadFileChunks(file, consume, error);
    });
}

int ReplaceFileText(const std::string& path, std::string_view text, const ReplaceOptions& options) {
    TemporaryFile temporary(path);
    if (!temporary.Opened() || !temporary.Fill(text, options.Durable, options.Mode)) {
        return temporary.Error != 0 ? temporary.Error : EIO;
    }
    int error = 0;
    // MoveReplacing leaves error at 0 when it answers Missing, hence the ENOENT below.
    if (MoveReplacing(temporary.Path, path, error) != MoveOutcome::Moved) {
        return error != 0 ? error : ENOENT;
    }
    temporary.Release();
    return 0;
}

FileLock::FileLock(FileLock&& other) noexcept : File(other.File) {
    // Otherwise both destructors would close the same file.
    other.File = NoFile;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // The lock this object held passes to other and is released when other is destroyed.
    std::swap(File, other.File);
    return *this;
}

std::string_view KindText(FileKind kind) {
    switch (kind) {
    case FileKind::Missing:
        return "nothing";
    case FileKind::Regular:
        return "a regular file";
    case FileKind::Folder:
        return "a folder";
    case FileKind::Link:
        return "a symbolic link";
    case FileKind::Pipe:
        return "a named pipe";
    case FileKind::Device:
        return "a device";
    case FileKind::Socket:
        return "a socket";
    case FileKind::Other:
        break;
    }
    return "something that is not a regular file";
}

struct FolderReader::State {
    std::filesystem::directory_iterator Entry;
    std::error_code Error;
};

FolderReader::FolderReader(const std::string& folder) : Kept(std::make_unique<State>()) {
    Kept->Entry = std::filesystem::directory_iterator(folder, Kept->Error);
}

FolderReader::~FolderReader() = default;

std::optional<std::string> FolderReader::Next() {
    while (!Kept->Error && Kept->Entry != std::filesystem::directory_iterator()) {
        std::optional<std::string> name;
        // As in FolderNames, a name without a narrow form is skipped.
        try {
            name = Kept->Entry->path().filename().string();
        } catch (const std::exception&) {
        }
        // Entry moves on before the name is returned, so the next call starts at the following
        // one. If the move fails, the name already read is still returned and the next call ends
        // the listing.
        Kept->Entry.increment(Kept->Error);
        if (name) {
            return name;
        }
    }
    return std::nullopt;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // On Windows a name the ANSI code page cannot represent has no narrow form: none of the
        // files this program looks for, so it is skipped.
        try {
            names.push_back(entry->path().filename().string());
        } catch (const std::exception&) {
        }
    }
    return names;
}
