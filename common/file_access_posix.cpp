#include "common/file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct Descriptor {
    int Value = -1;
    ~Descriptor() {
        if (Value >= 0) {
            close(Value);
        }
    }
};

// Opens a regular file for reading. The type is checked before the open, so that no pipe or
// device is opened at all, and again on the open file, which may have been swapped in between.
FileState OpenRegular(const std::string& path, FinalLink link, Descriptor& opened, int& error) {
    struct stat before {};
    const int checked =
        link == FinalLink::Followed ? stat(path.c_str(), &before) : lstat(path.c_str(), &before);
    if (checked != 0) {
        error = errno;
        return errno == ENOENT ? FileState::Missing : FileState::Failed;
    }
    if (!S_ISREG(before.st_mode)) {
        return FileState::NotRegular;
    }
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | (link == FinalLink::Followed ? 0 : O_NOFOLLOW);
    opened.Value = open(path.c_str(), flags);
    if (opened.Value < 0) {
        error = errno;
        if (errno == ENOENT) {
            return FileState::Missing;
        }
        return errno == ELOOP || errno == ENXIO ? FileState::NotRegular : FileState::Failed;
    }
    struct stat after {};
    if (fstat(opened.Value, &after) != 0) {
        error = errno;
        return FileState::Failed;
    }
    return S_ISREG(after.st_mode) ? FileState::Regular : FileState::NotRegular;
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

std::string TemporaryPattern(const std::string& finalPath) {
    const std::size_t slash = finalPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return finalPath.substr(0, nameStart) + "." + finalPath.substr(nameStart) + ".XXXXXX";
}

} // namespace

FileState ReadFileChunks(const std::string& path,
                         const std::function<bool(std::string_view chunk)>& consume, FinalLink link,
                         int* error) {
    int ignored = 0;
    int& reason = error != nullptr ? *error : ignored;
    reason = 0;
    Descriptor file;
    const FileState state = OpenRegular(path, link, file, reason);
    if (state != FileState::Regular) {
        return state;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t count = read(file.Value, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            reason = errno;
            return FileState::Failed;
        }
        if (count == 0 || !consume(std::string_view(chunk, static_cast<std::size_t>(count)))) {
            return FileState::Regular;
        }
    }
}

FileState StateOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? FileState::Missing : FileState::Failed;
    }
    return S_ISREG(info.st_mode) ? FileState::Regular : FileState::NotRegular;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

bool RemovePath(const std::string& path) {
    return unlink(path.c_str()) == 0 ||
           ((errno == EISDIR || errno == EPERM) && rmdir(path.c_str()) == 0);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

TemporaryFile::TemporaryFile(const std::string& finalPath) : Path(TemporaryPattern(finalPath)) {
    File = mkostemp(Path.data(), O_CLOEXEC);
    Created = File != NoFile;
    if (!Created) {
        Error = errno;
        Path.clear();
    }
}

TemporaryFile::~TemporaryFile() {
    Close();
    if (!Path.empty()) {
        unlink(Path.c_str());
    }
}

bool TemporaryFile::Fill(std::string_view text, bool durable, std::optional<unsigned> mode) {
    struct stat info {};
    bool done = WriteAll(File, text) && (!mode || fchmod(File, static_cast<mode_t>(*mode)) == 0) &&
                (!durable || fsync(File) == 0) && fstat(File, &info) == 0;
    Error = done ? 0 : errno;
    if (done && static_cast<std::uint64_t>(info.st_size) != text.size()) {
        done = false;
        Error = EIO;
    }
    Identity = {info.st_dev, info.st_ino};
    return Close() && done;
}

bool TemporaryFile::Close() {
    if (File == NoFile) {
        return true;
    }
    const bool closed = close(File) == 0;
    File = NoFile;
    if (!closed && Error == 0) {
        Error = errno;
    }
    return closed;
}

MoveOutcome MoveWithoutReplacing(const std::string& from, const std::string& to, int& error) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return MoveOutcome::Moved;
    }
    if (errno == EEXIST) {
        return MoveOutcome::Occupied;
    }
    if (errno == ENOENT) {
        return MoveOutcome::Missing;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = errno;
        return MoveOutcome::Failed;
    }
#endif
    return MoveReplacing(from, to, error);
}

MoveOutcome MoveReplacing(const std::string& from, const std::string& to, int& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return MoveOutcome::Moved;
    }
    if (errno == ENOENT) {
        return MoveOutcome::Missing;
    }
    error = errno;
    return MoveOutcome::Failed;
}

FileLock::~FileLock() {
    if (File != NoFile) {
        close(File);
    }
}

std::optional<FileLock> FileLock::Acquire(const std::string& path,
                                          std::chrono::milliseconds timeout, int& error) {
    if (const FileState state = StateOf(path); state == FileState::NotRegular) {
        error = EINVAL;
        return std::nullopt;
    }
    FileLock lock(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat info {};
    if (lock.File == NoFile || fstat(lock.File, &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (flock(lock.File, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = errno;
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = EWOULDBLOCK;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return lock;
}

std::string AsciiFolderAlias(const std::string& folder) {
    static std::mutex lock;
    static std::map<std::string, int> opened;
    std::lock_guard guard(lock);
    auto found = opened.find(folder);
    if (found == opened.end()) {
        const int descriptor = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            return {};
        }
        found = opened.emplace(folder, descriptor).first;
    }
    const std::string alias =
        "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(found->second);
    return IsFolder(alias) ? alias : std::string();
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}
