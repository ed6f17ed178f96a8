/*
 * Reads, writes, moves, identifies and locks files through the Win32 API, and reports its error
 * codes as errno values. Reads and lock probes go through OpenRegular, which judges the path
 * first, then opens it and confirms the type on the handle, because the name may lead elsewhere by
 * then. A temporary file is created beside its final path, and Fill reopens it by name and
 * compares identities before writing; a move can then give it its final name. Locks cover one byte
 * of a lock file and exclude only those who take the same lock. The thread's last error carries
 * the cause of a failure between helpers, so it must be read before the next API call.
 */
#include "common/file_access.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace {

// Other processes (the host above all) may rename or delete a file while the viewer has it open.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Owns one handle and closes it on every way out of a scope. A copy would close the same handle
// twice, so a Handle is passed by reference and ownership is exchanged by swapping Value.
struct Handle {
    HANDLE Value = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (Value != INVALID_HANDLE_VALUE) {
            CloseHandle(Value);
        }
    }
};

HANDLE ToHandle(NativeFile file) {
    return reinterpret_cast<HANDLE>(file);
}

NativeFile ToNativeFile(HANDLE handle) {
    return reinterpret_cast<NativeFile>(handle);
}

// Several Windows codes share one errno value, and a code not listed becomes EIO, so a failure
// never comes out as 0.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

// Call this straight after the failing call: a CloseHandle or DeleteFileA in between may replace
// the thread's last error.
int LastErrno() {
    return ErrnoOf(GetLastError());
}

// Narrower than the ENOENT group of ErrnoOf: an invalid drive or an unreachable network path also
// gives ENOENT, yet StateAfterFailure reports it as Failed, since nothing is known about the file
// itself.
bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What a failed call leaves: Missing when nothing stands at the path.
FileState StateAfterFailure(int& error) {
    const DWORD reason = GetLastError();
    error = ErrnoOf(reason);
    return IsMissing(reason) ? FileState::Missing : FileState::Failed;
}

// The flag makes CreateFileA open a link itself instead of its target.
DWORD LinkFlag(FinalLink link) {
    return link == FinalLink::Followed ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// \\.\name names a device or a named pipe, never a file on a disk.
bool InDeviceNamespace(const std::string& path) {
    // Both slashes count, so //./pipe/x is caught as well as \\.\pipe\x. The size test comes first
    // and keeps the four index reads within the string.
    return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == '.' &&
           IsSeparator(path[3]);
}

// What the path says before anything is opened: the device namespace, a folder or a device is
// refused here. The attributes of a reserved device name (NUL, COM1) look like a file's, and a
// reparse point may be a link or not, so an open must still confirm the type.
FileState StateBeforeOpening(const std::string& path, int& error) {
    // Decided from the text alone, because merely opening a pipe's name would connect to it. A
    // NotRegular answer leaves error as it was.
    if (InDeviceNamespace(path)) {
        return FileState::NotRegular;
    }
    // These are the attributes of a link itself, not of its target. A link to a file therefore
    // passes as Regular here, a dangling link is not Missing, and a link to a folder is refused
    // like a folder.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return StateAfterFailure(error);
    }
    const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return (attributes & refused) != 0 ? FileState::NotRegular : FileState::Regular;
}

bool IsReparsePoint(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A symbolic link or a junction names another file. Other reparse points (cloud placeholders,
// deduplicated files) are files that a file-system filter serves, and are used as files.
bool IsLink(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // A tag that cannot be read counts as a link, so a caller that does not follow links refuses
    // the file when in doubt.
    return IsReparsePoint(info) &&
           (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
            IsReparseTagNameSurrogate(tag.ReparseTag));
}

// Whether an open handle is a file on a disk (not a pipe, a console or a device), and neither a
// folder nor, where links are not followed, a link opened as itself.
bool IsRegular(HANDLE file, FinalLink link, BY_HANDLE_FILE_INFORMATION& info) {
    // The tests run in this order and stop at the first failure, so info is sure to be filled only
    // when the result is true.
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (link == FinalLink::Followed || !IsLink(file, info));
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// High 1 and low 2 give 4294967298.
std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Volume and index name a file among those that exist now; the creation time helps to tell it from
// a later file given the same index. FILETIME counts steps of 100 ns, so the factor 100 gives
// nanoseconds.
FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            Ticks(info.ftCreationTime) * 100};
}

// A handle on whatever stands at path, a link or a folder itself, for its attributes only.
HANDLE OpenAsItself(const std::string& path) {
    // Access 0 asks for no right to the content, and without FILE_FLAG_BACKUP_SEMANTICS
    // CreateFileA would refuse to open a folder.
    return CreateFileA(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// On Regular, opened holds a handle with the requested access. On NotRegular it may hold one too,
// which the caller's Handle closes, so the state must be checked before the handle is used.
FileState OpenRegular(const std::string& path, FinalLink link, DWORD access, Handle& opened,
                      int& error) {
    if (const FileState state = StateBeforeOpening(path, error); state != FileState::Regular) {
        return state;
    }
    opened.Value = CreateFileA(path.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | LinkFlag(link), nullptr);
    if (opened.Value == INVALID_HANDLE_VALUE) {
        return StateAfterFailure(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsRegular(opened.Value, link, info)) {
        return FileState::NotRegular;
    }
    // Access 0 serves only to learn the type, and a followed open has already gone through the
    // filter, so neither needs the second open below.
    if (access == 0 || link == FinalLink::Followed || !IsReparsePoint(info)) {
        return FileState::Regular;
    }
    // Opened as itself, a placeholder may not hold its content: it is read through its filter, and
    // only while the name still leads to the same file.
    Handle served;
    served.Value = CreateFileA(path.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (served.Value == INVALID_HANDLE_VALUE) {
        return StateAfterFailure(error);
    }
    BY_HANDLE_FILE_INFORMATION servedInfo{};
    if (!IsRegular(served.Value, FinalLink::Followed, servedInfo) ||
        IdentityFrom(servedInfo) != IdentityFrom(info)) {
        return FileState::NotRegular;
    }
    // The caller gets the handle that reads through the filter; served now holds the first one and
    // closes it on return.
    std::swap(opened.Value, served.Value);
    return FileState::Regular;
}

bool WriteAll(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        // WriteFile takes a 32-bit count, so longer text goes out in pieces of at most 1 GiB: 2.5
        // GiB becomes 1, 1 and 0.5.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        DWORD written = 0;
        // A call that succeeds but writes nothing must end the loop too, or it would never finish.
        if (!WriteFile(file, text.data(), piece, &written, nullptr) || written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

// The result stays in the folder of the final path, so the later rename need not cross volumes.
// C:\a\b.txt gives C:\a\.b.txt. and the suffix follows the last dot. A path without a separator
// gives a name in the current folder.
std::string TemporaryPrefix(const std::string& finalPath) {
    const std::size_t separator = finalPath.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    return finalPath.substr(0, nameStart) + "." + finalPath.substr(nameStart) + ".";
}

// A suffix no other temporary file of this process has, and unlikely in another process.
std::string UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::uint64_t mixed = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^
                                static_cast<std::uint64_t>(now.QuadPart) ^
                                (static_cast<std::uint64_t>(counter++) << 20);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    // Digits come out lowest first, and the loop runs for a fixed length rather than until rest is
    // 0. A value of 71 gives z (71 % 36 = 35), then 1, then zeros, so every suffix has
    // TemporarySuffixLength characters.
    for (std::uint64_t rest = mixed; suffix.size() < TemporarySuffixLength; rest /= 36) {
        suffix += digits[rest % 36];
    }
    return suffix;
}

// Only Failed sets error; Occupied and Missing speak through the outcome alone. Missing may mean
// the source or the folder of the target. No flag here allows copying, so a file move to another
// volume fails with EXDEV.
MoveOutcome Move(const std::string& from, const std::string& to, DWORD flags, int& error) {
    if (MoveFileExA(from.c_str(), to.c_str(), flags)) {
        return MoveOutcome::Moved;
    }
    const DWORD reason = GetLastError();
    if (reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS) {
        return MoveOutcome::Occupied;
    }
    if (IsMissing(reason)) {
        return MoveOutcome::Missing;
    }
    error = ErrnoOf(reason);
    return MoveOutcome::Failed;
}

} // namespace

// Regular means that the file was opened and no read failed, not that all of it was seen: consume
// may stop early by returning false. An empty file gives Regular without a call to consume. For
// NotRegular the error stays 0.
FileState ReadFileChunks(const std::string& path,
                         const std::function<bool(std::string_view chunk)>& consume, FinalLink link,
                         int* error) {
    int ignored = 0;
    int& reason = error != nullptr ? *error : ignored;
    reason = 0;
    Handle file;
    const FileState state = OpenRegular(path, link, GENERIC_READ, file, reason);
    if (state != FileState::Regular) {
        return state;
    }
    // The buffer is used again for each read, so a chunk is valid only during the call to consume.
    // A file of 150000 bytes normally arrives as 65536, 65536 and 18928.
    char chunk[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.Value, chunk, sizeof chunk, &count, nullptr)) {
            reason = LastErrno();
            return FileState::Failed;
        }
        if (count == 0 || !consume(std::string_view(chunk, count))) {
            return FileState::Regular;
        }
    }
}

// A link is not followed and gives NotRegular. No read access is requested, so Regular does not
// promise that the content can be read.
FileState StateOf(const std::string& path) {
    int ignored = 0;
    Handle file;
    return OpenRegular(path, FinalLink::NotFollowed, 0, file, ignored);
}

// Links are followed here, so a link to a folder counts as a folder, while KindOf reports the same
// path as a link.
bool IsFolder(const std::string& path) {
    Handle folder;
    folder.Value = CreateFileA(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    return folder.Value != INVALID_HANDLE_VALUE &&
           GetFileInformationByHandle(folder.Value, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Only a clear "not found" counts as absent. Any other failure, such as denied access, answers
// true, so a caller does not take an unreadable name for a free one.
bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
           !IsMissing(GetLastError());
}

// DeleteFileA refuses folders, so those fall to RemoveDirectoryA, which removes only an empty one.
// A link is removed itself and its target stays.
bool RemovePath(const std::string& path) {
    return DeleteFileA(path.c_str()) || RemoveDirectoryA(path.c_str());
}

FileKind KindOf(const std::string& path) {
    if (InDeviceNamespace(path)) {
        return FileKind::Device;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return IsMissing(GetLastError()) ? FileKind::Missing : FileKind::Other;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return FileKind::Device;
    }
    // Tested before the folder attribute, because a link to a folder carries both. A reparse point
    // that is not a link, or cannot be opened, goes on to the tests below.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Handle file;
        file.Value = OpenAsItself(path);
        BY_HANDLE_FILE_INFORMATION info{};
        if (file.Value != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file.Value, &info) &&
            IsLink(file.Value, info)) {
            return FileKind::Link;
        }
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileKind::Folder;
    }
    // Attributes alone can make a reserved device name look like a file, so only an open confirms
    // Regular.
    return StateOf(path) == FileState::Regular ? FileKind::Regular : FileKind::Other;
}

// Follows links to the final file or folder and gives its full path, kind and size. Devices and
// folders get size 0, and a device keeps the path it was given. On success error is not written.
std::optional<ResolvedFile> ResolveFile(const std::string& path, int* error) {
    const auto failed = [error](int code) -> std::optional<ResolvedFile> {
        if (error != nullptr) {
            *error = code;
        }
        return std::nullopt;
    };
    if (InDeviceNamespace(path)) {
        return ResolvedFile{path, FileKind::Device, 0};
    }
    Handle file;
    file.Value = CreateFileA(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file.Value == INVALID_HANDLE_VALUE) {
        return failed(IsMissing(GetLastError()) ? ENOENT : LastErrno());
    }
    if (GetFileType(file.Value) != FILE_TYPE_DISK) {
        return ResolvedFile{path, FileKind::Device, 0};
    }
    char final[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleA(file.Value, final, sizeof final, 0);
    BY_HANDLE_FILE_INFORMATION info{};
    // The length excludes the terminator when the name fits, and is the size needed when it does
    // not, so a length of sizeof final or more means that the buffer holds no usable name.
    if (length == 0 || length >= sizeof final || !GetFileInformationByHandle(file.Value, &info)) {
        return failed(LastErrno());
    }
    std::string resolved(final, length);
    // The final name is given in the long form \\?\C:\... or \\?\UNC\server\share.
    if (resolved.starts_with("\\\\?\\UNC\\")) {
        // Position 7 is the backslash after UNC, so \\?\UNC\server\share becomes \\server\share.
        // This prefix must be tested first, since the shorter one matches it too and would leave
        // UNC\server\share.
        resolved = "\\" + resolved.substr(7);
    } else if (resolved.starts_with("\\\\?\\")) {
        resolved = resolved.substr(4);
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return ResolvedFile{
        resolved, folder ? FileKind::Folder : FileKind::Regular,
        folder ? 0 : (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

// The age is that of whatever stands at the path, so a link gives its own age and not its
// target's.
std::optional<std::chrono::milliseconds> AgeOf(const std::string& path) {
    Handle file;
    file.Value = OpenAsItself(path);
    FILE_BASIC_INFO info{};
    if (file.Value == INVALID_HANDLE_VALUE ||
        !GetFileInformationByHandleEx(file.Value, FileBasicInfo, &info, sizeof info)) {
        return std::nullopt;
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The change time also moves when only attributes or the name change, so the later of the two
    // marks the last touch of any kind.
    const std::int64_t changed = std::max(info.LastWriteTime.QuadPart, info.ChangeTime.QuadPart);
    const std::int64_t ticks = static_cast<std::int64_t>(Ticks(now)) - changed;
    // There are 10000 ticks of 100 ns in a millisecond, so 25000 ticks give 2 ms. A time ahead of
    // the clock gives 0, not a negative age.
    return std::chrono::milliseconds(std::max<std::int64_t>(ticks, 0) / 10000);
}

// For a link this is the identity of the link itself, not of its target.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    Handle file;
    file.Value = OpenAsItself(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.Value == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.Value, &info)) {
        return std::nullopt;
    }
    return IdentityFrom(info);
}

// A new file gets the access its folder gives: Windows has no umask to follow.
TemporaryFile::TemporaryFile(const std::string& finalPath, FileAudience) {
    // Only a name already taken leads to another attempt, at most 100 in all; other errors would
    // meet the next name as well. CREATE_NEW makes the check and the creation one step. The handle
    // is closed after creation, and Identity lets Fill recognise the file later.
    const std::string prefix = TemporaryPrefix(finalPath);
    for (int attempt = 0; attempt < 100 && !Created; ++attempt) {
        Path = prefix + UniqueSuffix();
        Handle created;
        created.Value = CreateFileA(Path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created.Value == INVALID_HANDLE_VALUE) {
            Error = LastErrno();
            if (GetLastError() != ERROR_FILE_EXISTS) {
                break;
            }
            continue;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(created.Value, &info)) {
            Error = LastErrno();
            // The file goes away only once its last handle is closed, so this one is closed before
            // the delete. Resetting Value keeps the destructor from closing it again.
            CloseHandle(created.Value);
            created.Value = INVALID_HANDLE_VALUE;
            DeleteFileA(Path.c_str());
            break;
        }
        Identity = IdentityFrom(info);
        Created = true;
        Error = 0;
    }
    if (!Created) {
        // An empty Path tells the destructor to delete nothing; the last name tried may belong to
        // someone else's file.
        Path.clear();
    }
}

TemporaryFile::~TemporaryFile() {
    Close();
    if (!Path.empty()) {
        DeleteFileA(Path.c_str());
    }
}

bool TemporaryFile::Fill(std::string_view text, bool durable, std::optional<unsigned>) {
    // Reopened by name, so it must still be the file created, not one put there since.
    const HANDLE file =
        CreateFileA(Path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Error = LastErrno();
        return false;
    }
    // Stored before the checks so that Close can release the handle on each way out.
    File = ToNativeFile(file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsRegular(file, FinalLink::NotFollowed, info) || IdentityFrom(info) != Identity) {
        Error = EEXIST;
        Close();
        return false;
    }
    bool done = WriteAll(file, text) && (!durable || FlushFileBuffers(file)) &&
                GetFileInformationByHandle(file, &info);
    // Read before Close, whose own calls could replace the last error.
    Error = done ? 0 : LastErrno();
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // The open does not truncate, and writing starts at offset 0. Filling with 10 bytes and then
    // with 4 would leave a size of 10, which is reported here as EIO.
    if (done && size != text.size()) {
        done = false;
        Error = EIO;
    }
    Identity = IdentityFrom(info);
    // Close stands first so that it runs even after a failed write; a failed close also makes Fill
    // fail.
    return Close() && done;
}

// May be called again at no cost, since File is cleared even when CloseHandle fails. An Error
// already set is kept, because the earlier failure is the cause.
bool TemporaryFile::Close() {
    if (File == NoFile) {
        return true;
    }
    const bool closed = CloseHandle(ToHandle(File));
    File = NoFile;
    if (!closed && Error == 0) {
        Error = LastErrno();
    }
    return closed;
}

MoveOutcome MoveWithoutReplacing(const std::string& from, const std::string& to, int& error) {
    return Move(from, to, 0, error);
}

MoveOutcome MoveReplacing(const std::string& from, const std::string& to, int& error) {
    return Move(from, to, MOVEFILE_REPLACE_EXISTING, error);
}

FileLock::~FileLock() {
    if (File != NoFile) {
        OVERLAPPED start{};
        // The range must match the one Acquire locked: one byte at offset 0. Unlocking before the
        // close matters because Windows may release a lock left on a closed handle only after a
        // delay.
        UnlockFileEx(ToHandle(File), 0, 1, 0, &start);
        CloseHandle(ToHandle(File));
    }
}

// Returns the lock, or nothing with the cause in error; EWOULDBLOCK means that another holder kept
// it until the timeout. A missing lock file is created, and an empty folder in its place is
// removed first.
std::optional<FileLock> FileLock::Acquire(const std::string& path,
                                          std::chrono::milliseconds timeout, int& error) {
    switch (StateBeforeOpening(path, error)) {
    case FileState::NotRegular:
        // A device is never removed: only its maker could have put it there, and on purpose.
        if (KindOf(path) != FileKind::Device &&
            (RemovePath(path) || KindOf(path) == FileKind::Missing)) {
            // Either the removal worked or the path was gone already, perhaps removed by another
            // process. A folder that still has content stays and ends in EEXIST.
            break;
        }
        error = EEXIST;
        return std::nullopt;
    case FileState::Failed:
        return std::nullopt;
    default:
        break;
    }
    // OPEN_ALWAYS opens the file or creates it. All sharing is allowed, so rivals can open it at
    // the same time and only the byte lock decides between them.
    HANDLE opened =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // A lock file another user made is locked through a handle that only reads it.
        opened = CreateFileA(path.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // None there: the folder refused to have one made, which is the cause to name.
        if (opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
            SetLastError(ERROR_ACCESS_DENIED);
        }
    }
    if (opened == INVALID_HANDLE_VALUE) {
        error = LastErrno();
        return std::nullopt;
    }
    // From here the lock owns the handle, so the returns below close it.
    FileLock lock(ToNativeFile(opened));
    BY_HANDLE_FILE_INFORMATION info{};
    // A link to a file passes StateBeforeOpening and is refused here, because it was opened as
    // itself.
    if (!IsRegular(opened, FinalLink::NotFollowed, info)) {
        error = EINVAL;
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        OVERLAPPED start{};
        // Windows lets a range beyond the end of a file be locked, so an empty lock file works.
        if (LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &start)) {
            return lock;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            error = LastErrno();
            return std::nullopt;
        }
        // The deadline is checked after a try, so a timeout of 0 still makes one. With 12 ms,
        // tries come at about 0, 5, 10 and 15 ms at the earliest, and the last one gives up.
        if (std::chrono::steady_clock::now() >= deadline) {
            error = EWOULDBLOCK;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Asks the open handle, not the path, so it names the file that is locked even if the path has
// since come to lead to another one.
std::optional<FileIdentity> FileLock::Identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (File == NoFile || !GetFileInformationByHandle(ToHandle(File), &info)) {
        return std::nullopt;
    }
    return IdentityFrom(info);
}

// Tells the state at this moment only; it may change before the caller acts on it.
LockState ProbeFileLock(const std::string& path) {
    int error = 0;
    Handle file;
    const FileState state = OpenRegular(path, FinalLink::NotFollowed, GENERIC_READ, file, error);
    if (state != FileState::Regular) {
        return state == FileState::Missing ? LockState::Missing : LockState::Failed;
    }
    OVERLAPPED start{};
    // Without the exclusive flag this is a shared lock: it fails against the exclusive lock of
    // Acquire, but two probes do not disturb each other. It is released at once, and an Acquire
    // that meets it tries again until its deadline.
    if (LockFileEx(file.Value, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        UnlockFileEx(file.Value, 0, 1, 0, &start);
        return LockState::Free;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? LockState::Held : LockState::Failed;
}

std::string AsciiFolderAlias(const std::string&) {
    return {};
}

std::string CurrentFolder() {
    // With no buffer the call returns the size including the terminator; the second call returns
    // the length without it. For C:\a these are 5 and 4.
    const DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (size == 0) {
        return {};
    }
    std::string folder(size, '\0');
    const DWORD length = GetCurrentDirectoryA(size, folder.data());
    // A length of size or more means that the current folder changed to a longer one between the
    // two calls, and the buffer was not filled.
    if (length == 0 || length >= size) {
        return {};
    }
    folder.resize(length);
    return folder;
}
