/*
 * Carries out the file layer with POSIX and Linux calls, reporting failures as errno values. Reads
 * check that the file is regular before any content reaches the consumer. A temporary file is
 * created exclusively, filled and closed, then renamed by a separate call, and its destructor
 * unlinks it while Path is still set. Descriptors belong to small owning objects whose destructors
 * close them, so early returns need no cleanup. Several functions go through /proc to reach an
 * open file again without walking its path a second time.
 */
#include "common/file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace {

// Owns a descriptor for the length of a scope; -1 owns nothing. To hand the descriptor to another
// owner, set Value to -1, or it is closed twice.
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
    // lstat describes a final link itself, which is then refused as not regular; stat describes
    // its target.
    const int checked =
        link == FinalLink::Followed ? stat(path.c_str(), &before) : lstat(path.c_str(), &before);
    if (checked != 0) {
        error = errno;
        return errno == ENOENT ? FileState::Missing : FileState::Failed;
    }
    if (!S_ISREG(before.st_mode)) {
        return FileState::NotRegular;
    }
    // O_NONBLOCK keeps the open from waiting for a writer if a pipe took the file's place after
    // the check, and O_NOFOLLOW makes the open fail if a link did.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | (link == FinalLink::Followed ? 0 : O_NOFOLLOW);
    opened.Value = open(path.c_str(), flags);
    if (opened.Value < 0) {
        error = errno;
        if (errno == ENOENT) {
            return FileState::Missing;
        }
        // ELOOP comes from a link refused by O_NOFOLLOW, ENXIO from a socket, for example: the
        // path holds something else than a regular file, which is not a read failure.
        return errno == ELOOP || errno == ENXIO ? FileState::NotRegular : FileState::Failed;
    }
    struct stat after {};
    if (fstat(opened.Value, &after) != 0) {
        error = errno;
        return FileState::Failed;
    }
    return S_ISREG(after.st_mode) ? FileState::Regular : FileState::NotRegular;
}

// Hands a regular file's content to consume in pieces until the end or until it returns false.
FileState ReadAll(int file, const std::function<bool(std::string_view chunk)>& consume,
                  int& reason) {
    char chunk[65536];
    for (;;) {
        const ssize_t count = read(file, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            reason = errno;
            return FileState::Failed;
        }
        // At the end of the file consume is not called, so an empty file never reaches it. A
        // consumer that stops early still gets Regular, because stopping is its choice and not an
        // error.
        if (count == 0 || !consume(std::string_view(chunk, static_cast<std::size_t>(count)))) {
            return FileState::Regular;
        }
    }
}

// A write may take part of the text: if 4 of 10 bytes go out, the loop goes on with the other 6.
// On failure errno is left for the caller to read.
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

// "/data/a.txt" gives "/data/.a.txt." and "a.txt" gives ".a.txt.". Staying in the same folder
// keeps the later rename within one file system, where it can replace the target in one step.
std::string TemporaryPrefix(const std::string& finalPath) {
    const std::size_t slash = finalPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return finalPath.substr(0, nameStart) + "." + finalPath.substr(nameStart) + ".";
}

// A suffix of the length mkostemp gives, unlikely to be any other process's.
std::string UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The process number and the counter are mixed in so that processes, and calls within one
    // process, differ even if the random value repeats. A clash is still possible, and the
    // exclusive create catches it.
    std::uint64_t rest = std::random_device()() ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
                         (static_cast<std::uint64_t>(counter++) << 20);
    std::string suffix;
    // Takes base-62 digits from the lowest up, and goes on at zero so that the length is fixed:
    // 125 gives "1", then "2", then four times "0".
    for (; suffix.size() < TemporarySuffixLength; rest /= 62) {
        suffix += digits[rest % 62];
    }
    return suffix;
}

FileIdentity IdentityFrom(const struct statx& info) {
    // The mask tells whether the file system supplied a birth time; without it the field means
    // nothing and 0 is used. 2 seconds and 5 nanoseconds become 2000000005.
    const std::uint64_t birth =
        (info.stx_mask & STATX_BTIME) != 0
            ? static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u +
                  info.stx_btime.tv_nsec
            : 0;
    return {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, birth};
}

// Works on a path relative to folder, or on folder itself as an open descriptor when path is empty
// and flags hold AT_EMPTY_PATH.
std::optional<FileIdentity> StatxIdentity(int folder, const char* path, int flags) {
    struct statx info {};
    if (statx(folder, path, flags, STATX_INO | STATX_BTIME, &info) != 0) {
        return std::nullopt;
    }
    return IdentityFrom(info);
}

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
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
    return ReadAll(file.Value, consume, reason);
}

FileState ReadFileChunks(const HeldFile& held,
                         const std::function<bool(std::string_view chunk)>& consume, int* error) {
    int ignored = 0;
    int& reason = error != nullptr ? *error : ignored;
    Descriptor file;
    // This is a new open of the file with its own position, so reading starts at the first byte
    // and does not move the held descriptor.
    file.Value = static_cast<int>(held.OpenForReading());
    if (file.Value < 0) {
        reason = held.Held() ? errno : EBADF;
        return FileState::Failed;
    }
    reason = 0;
    return ReadAll(file.Value, consume, reason);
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
    // Any error but ENOENT counts as something standing there: a path that cannot be examined,
    // with EACCES say, is not reported as free.
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

bool RemovePath(const std::string& path) {
    // unlink refuses a folder with EISDIR on Linux and EPERM on other systems. rmdir then removes
    // it if it is empty, and fails on anything that is not a folder.
    return unlink(path.c_str()) == 0 ||
           ((errno == EISDIR || errno == EPERM) && rmdir(path.c_str()) == 0);
}

FileKind KindOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? FileKind::Missing : FileKind::Other;
    }
    switch (info.st_mode & S_IFMT) {
    case S_IFREG:
        return FileKind::Regular;
    case S_IFDIR:
        return FileKind::Folder;
    case S_IFLNK:
        return FileKind::Link;
    case S_IFIFO:
        return FileKind::Pipe;
    case S_IFCHR:
    case S_IFBLK:
        return FileKind::Device;
    case S_IFSOCK:
        return FileKind::Socket;
    default:
        return FileKind::Other;
    }
}

HeldFile::~HeldFile() {
    if (File != NoFile) {
        close(static_cast<int>(File));
    }
}

// Returns a new descriptor that the caller must close, or NoFile.
NativeFile HeldFile::OpenForReading() const {
    if (File == NoFile) {
        return NoFile;
    }
    // An O_PATH descriptor cannot be read from. Opening its /proc entry gives a readable one for
    // the same file, even if the file was renamed since.
    const std::string handle = "/proc/self/fd/" + std::to_string(File);
    const int opened = open(handle.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (opened >= 0 && (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(opened);
        return NoFile;
    }
    return opened < 0 ? NoFile : opened;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    // Without this test, assigning an object to itself would close the very file it is to keep.
    if (this != &other) {
        if (File != NoFile) {
            close(static_cast<int>(File));
        }
        File = other.Release();
    }
    return *this;
}

// The path is read back from the descriptor that the resolution left, and a file to read is
// opened again through that descriptor (OpenForReading): both are of the file reached, not of a
// second walk of the path. O_PATH follows the links but opens nothing, so a pipe or a device is
// never opened.
std::optional<ResolvedFile> ResolveFile(const std::string& path, int* error, HeldFile* held) {
    const auto failed = [error](int code) -> std::optional<ResolvedFile> {
        if (error != nullptr) {
            *error = code;
        }
        return std::nullopt;
    };
    Descriptor reached;
    reached.Value = open(path.c_str(), O_PATH | O_CLOEXEC);
    struct stat info {};
    if (reached.Value < 0 || fstat(reached.Value, &info) != 0) {
        return failed(errno);
    }
    const std::string handle = "/proc/self/fd/" + std::to_string(reached.Value);
    char resolved[PATH_MAX];
    const ssize_t length = readlink(handle.c_str(), resolved, sizeof resolved);
    // readlink cuts a long path without an error and adds no terminator, so a length that fills
    // the buffer may be a cut path and is refused. A result without a leading slash, such as the
    // "pipe:[...]" of an unnamed pipe, is not a path at all.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof resolved) || resolved[0] != '/') {
        return failed(length < 0 ? errno : ENAMETOOLONG);
    }
    ResolvedFile file{std::string(resolved, static_cast<std::size_t>(length)), FileKind::Other, 0};
    switch (info.st_mode & S_IFMT) {
    case S_IFREG:
        file.Kind = FileKind::Regular;
        file.Size = static_cast<std::uintmax_t>(info.st_size);
        break;
    case S_IFDIR:
        file.Kind = FileKind::Folder;
        break;
    case S_IFIFO:
        file.Kind = FileKind::Pipe;
        break;
    case S_IFCHR:
    case S_IFBLK:
        file.Kind = FileKind::Device;
        break;
    case S_IFSOCK:
        file.Kind = FileKind::Socket;
        break;
    }
    // Only a regular file is handed over. The descriptor then belongs to held, and reached must
    // forget it or its destructor would close it.
    if (held != nullptr && file.Kind == FileKind::Regular) {
        *held = HeldFile(reached.Value);
        reached.Value = -1;
    }
    return file;
}

std::optional<std::chrono::milliseconds> AgeOf(const std::string& path) {
    struct stat info {};
    timespec now{};
    if (lstat(path.c_str(), &info) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return std::nullopt;
    }
    // A rename leaves the modification time alone but updates the change time on common Linux file
    // systems, so the later of the two is taken.
    const std::int64_t changed = std::max(Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim));
    // A time stamp in the future gives 0, not a negative age. A change at 3500000000 ns seen at
    // 5000000000 ns gives 1500 ms.
    return std::chrono::milliseconds(std::max<std::int64_t>(Nanoseconds(now) - changed, 0) /
                                     1000000);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    return StatxIdentity(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

TemporaryFile::TemporaryFile(const std::string& finalPath, FileAudience audience) {
    const std::string prefix = TemporaryPrefix(finalPath);
    // The umask can still take bits away from either mode.
    const mode_t mode = audience == FileAudience::Owner ? 0600 : 0666;
    // Only a name already taken is worth another suffix; any other error, such as a missing
    // folder, would come back each time.
    for (int attempt = 0; attempt < 100 && !Created; ++attempt) {
        Path = prefix + UniqueSuffix();
        File = open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        Created = File != NoFile;
        Error = Created ? 0 : errno;
        if (!Created && errno != EEXIST) {
            break;
        }
    }
    if (!Created) {
        // The last name tried may belong to another process's file. With Path empty, the
        // destructor does not unlink it.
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
    struct statx info {};
    // The steps run in this order and stop at the first that fails, so errno is that step's.
    // fchmod sets the mode exactly, since the umask does not apply to it, and fsync comes after it
    // so that the flush follows every change.
    bool done = WriteAll(File, text) && (!mode || fchmod(File, static_cast<mode_t>(*mode)) == 0) &&
                (!durable || fsync(File) == 0) &&
                statx(File, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) == 0;
    Error = done ? 0 : errno;
    if (done && info.stx_size != text.size()) {
        done = false;
        Error = EIO;
    }
    // When a step before statx failed, info is still zero and so is every field of Identity.
    Identity = IdentityFrom(info);
    // Close stands first so that the file is closed even when done is false. A failed close also
    // fails the whole call, as some file systems report a write error only then.
    return Close() && done;
}

bool TemporaryFile::Close() {
    if (File == NoFile) {
        return true;
    }
    const bool closed = close(File) == 0;
    // Linux frees the descriptor even when close reports an error; a second close could hit a file
    // opened since by another thread.
    File = NoFile;
    // An earlier error is the cause worth reporting, so it is kept.
    if (!closed && Error == 0) {
        Error = errno;
    }
    return closed;
}

MoveOutcome MoveWithoutReplacing(const std::string& from, const std::string& to, int& error) {
#ifdef RENAME_NOREPLACE
    // The kernel tests for the target and renames in one step, so no file created in between can
    // be overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return MoveOutcome::Moved;
    }
    if (errno == EEXIST) {
        return MoveOutcome::Occupied;
    }
    if (errno == ENOENT) {
        return MoveOutcome::Missing;
    }
    // These three mean that the kernel or the file system does not know the flag; other errors
    // would meet a plain rename too.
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
    // error is left untouched here; it is set only with Failed.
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
    // A device is never removed: only its maker could have put it there, and on purpose.
    if (const FileKind kind = KindOf(path);
        kind != FileKind::Missing && kind != FileKind::Regular &&
        (kind == FileKind::Device || !RemovePath(path)) && StateOf(path) == FileState::NotRegular) {
        error = EEXIST;
        return std::nullopt;
    }
    FileLock lock(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (lock.File == NoFile && errno == EACCES) {
        // flock needs no write access: a lock file another user made is locked all the same.
        lock.File = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    struct stat info {};
    if (lock.File == NoFile || fstat(lock.File, &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    // The path may have changed between the first look and the open, so the open file itself is
    // checked.
    if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
        return std::nullopt;
    }
    // The steady clock keeps the wait right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (flock(lock.File, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = errno;
            return std::nullopt;
        }
        // The deadline is tested after an attempt, so a timeout of 0 still tries once. With 12 ms
        // the attempts fall at about 0, 5, 10 and 15 ms, and the last one gives up.
        if (std::chrono::steady_clock::now() >= deadline) {
            error = EWOULDBLOCK;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return lock;
}

std::optional<FileIdentity> FileLock::Identity() const {
    // Asks the open file and not its path, so a caller can compare the result with IdentityOf to
    // learn whether the lock file was replaced.
    return File == NoFile ? std::nullopt : StatxIdentity(static_cast<int>(File), "", AT_EMPTY_PATH);
}

LockState ProbeFileLock(const std::string& path) {
    Descriptor file;
    file.Value = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (file.Value < 0) {
        return errno == ENOENT ? LockState::Missing : LockState::Failed;
    }
    if (fstat(file.Value, &info) != 0 || !S_ISREG(info.st_mode)) {
        return LockState::Failed;
    }
    // A shared lock is refused while another open file holds the exclusive one, yet two probes at
    // once do not take each other for a holder. Returning closes the descriptor, which drops the
    // test lock.
    if (flock(file.Value, LOCK_SH | LOCK_NB) == 0) {
        return LockState::Free;
    }
    return errno == EWOULDBLOCK ? LockState::Held : LockState::Failed;
}

std::string AsciiFolderAlias(const std::string& folder) {
    static std::mutex lock;
    // The descriptors are kept open until the process ends, because an alias already given out
    // stops working once its descriptor is closed. A folder asked for again reuses its descriptor,
    // and the mutex keeps two threads from opening one twice.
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
    // The process number is spelled out, not "self", so that another process can use the alias
    // too.
    const std::string alias =
        "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(found->second);
    // The alias leads nowhere where /proc is not mounted, so it is tried before it is returned.
    return IsFolder(alias) ? alias : std::string();
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}
