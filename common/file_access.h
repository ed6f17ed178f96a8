#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every file the viewer and the host library touch goes through here. A data folder may be shared
// with other users, so a file is used only when it is a regular file, a final symbolic link is not
// followed unless the caller allows it, and nothing blocks: a pipe or a device is refused, never
// opened for reading or writing. Errors are errno values on every platform.

enum class FileState {
    Regular,    // a regular file, read
    Missing,    // nothing stands at the path
    NotRegular, // a pipe, device, folder, or a link where links are not followed
    Failed,     // a regular file that could not be opened or read; Error says why
};

enum class FinalLink { NotFollowed, Followed };

// Hands the file's content to consume in pieces until the end or until consume returns false.
FileState ReadFileChunks(const std::string& path,
                         const std::function<bool(std::string_view chunk)>& consume,
                         FinalLink link = FinalLink::NotFollowed, int* error = nullptr);

struct FileText {
    FileState State = FileState::Missing;
    std::string Text;
    // False when the file held more than the limit; Text then holds the first limit bytes.
    bool Whole = true;
    int Error = 0;
};

FileText ReadFileText(const std::string& path, std::size_t limit,
                      FinalLink link = FinalLink::NotFollowed);

// What stands at path, without following a final link: Regular, Missing or NotRegular.
FileState StateOf(const std::string& path);

// Whether path names an existing folder, symbolic links followed.
bool IsFolder(const std::string& path);

// Whether anything stands at path, a dangling symbolic link included.
bool PathExists(const std::string& path);

// Removes whatever stands at path (a link itself, not its target; an empty folder); whether it
// succeeded.
bool RemovePath(const std::string& path);

// What stands at path, a final link itself, for a message that says what is in the way.
enum class FileKind { Missing, Regular, Folder, Link, Pipe, Device, Socket, Other };
FileKind KindOf(const std::string& path);
// "a folder", "a named pipe", ... ; "nothing" for Missing.
std::string_view KindText(FileKind kind);

// How long ago what stands at path (a link itself) was last written or renamed, whichever is
// later; nothing when it is missing. A rename counts, so a file just taken under a private name is
// young however old its content.
std::optional<std::chrono::milliseconds> AgeOf(const std::string& path);

// The names in a folder, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// Reads a folder's names a few at a time, so that a folder of any size can be gone through in
// slices; the names of files added or removed meanwhile may or may not come.
class FolderReader {
  public:
    explicit FolderReader(const std::string& folder);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;
    // The next name, "." and ".." left out; nothing at the end or when the folder cannot be read.
    std::optional<std::string> Next();

  private:
    struct State;
    std::unique_ptr<State> Kept;
};

// What a path leads to once every symbolic link in it is followed: the absolute path with no
// link, "." or ".." left in it, what stands there and its size. Nothing when it leads nowhere (a
// missing file or a dangling link; error is then ENOENT) or cannot be resolved. Never opens a
// pipe or a device.
struct ResolvedFile {
    std::string Path;
    FileKind Kind = FileKind::Missing;
    std::uintmax_t Size = 0;
};
std::optional<ResolvedFile> ResolveFile(const std::string& path, int* error = nullptr);

// Identifies a file while it is renamed: the same file keeps it, another file has another one.
// A file system may give a deleted file's inode to the next file created, so the birth time
// (nanoseconds, where the file system keeps it; 0 elsewhere) tells the two apart. On Windows the
// device is the volume's serial number, the inode the file's index on it and the birth its
// creation time.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Birth = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using NativeFile = std::intptr_t;
inline constexpr NativeFile NoFile = -1;

// The identity of what stands at path, a link itself when it is one.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Who may read a temporary file: its owner only, or whoever the process's umask lets (for a file
// another user's process must read, as the viewer reads a host's command).
enum class FileAudience { Owner, AsUmaskAllows };

// The length of the unique suffix a temporary file's name ends with, after "." + the name + ".".
inline constexpr std::size_t TemporarySuffixLength = 6;

// A new regular file beside finalPath, named "." + its name + "." + a unique suffix, created
// exclusively; removed by the destructor unless it was moved into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& finalPath,
                           FileAudience audience = FileAudience::Owner);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Whether the file was created. On Windows it is then closed until Fill, so that another file
    // can be renamed over its name: Windows never replaces an open file.
    bool Opened() const { return Created; }
    // Writes the whole text, sets the mode when given (POSIX permission bits; Windows has none, so
    // there the file keeps the access its folder gives new files), flushes it to the disk when
    // durable, checks that the file holds exactly the text, and closes it. Error says why it
    // failed.
    bool Fill(std::string_view text, bool durable, std::optional<unsigned> mode = std::nullopt);
    // Called once the file was renamed into place: the destructor then leaves it.
    void Release() { Path.clear(); }

    std::string Path;
    int Error = 0;
    FileIdentity Identity;

  private:
    bool Close();
    bool Created = false;
    NativeFile File = NoFile;
};

struct ReplaceOptions {
    bool Durable = false;
    std::optional<unsigned> Mode;
};

// Replaces the file at path with text: written whole to a temporary file beside it, checked, then
// renamed over it, so that a reader sees the old file or the new one and a failed write leaves the
// old one as it was. A link at path is replaced, never followed. Returns 0 or the error. (Not
// ReplaceFile: windows.h makes that name a macro.)
int ReplaceFileText(const std::string& path, std::string_view text,
                    const ReplaceOptions& options = {});

enum class MoveOutcome { Moved, Occupied, Missing, Failed };

// Renames from to to without replacing anything already at to, where the file system can; on one
// that cannot, a plain rename is the fallback. Error is set when Failed.
MoveOutcome MoveWithoutReplacing(const std::string& from, const std::string& to, int& error);

// Renames from to to, replacing a file at to; Missing when nothing stands at from.
MoveOutcome MoveReplacing(const std::string& from, const std::string& to, int& error);

// An exclusive advisory lock on a lock file, created (without following a link) when missing;
// released by the destructor, or by the system when the process ends however it ends. Anything
// but a regular file or a device at the path is removed first where it can be.
class FileLock {
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;

    // Tries until the lock is held or timeout has passed; nothing on timeout or when the lock file
    // cannot be opened (error says why, EWOULDBLOCK on timeout, EEXIST when something that is not
    // a regular file stays in the way). A lock file that cannot be written is locked for reading.
    static std::optional<FileLock> Acquire(const std::string& path,
                                           std::chrono::milliseconds timeout, int& error);

    // The locked file, to tell whether the path still leads to it.
    std::optional<FileIdentity> Identity() const;

    // The lock's open file, which a child process may inherit to go on holding the lock (on Linux
    // the lock belongs to the open file, not to one descriptor of it).
    NativeFile Native() const { return File; }

  private:
    explicit FileLock(NativeFile file) : File(file) {}
    NativeFile File = NoFile;
};

enum class LockState { Held, Free, Missing, Failed };

// Whether some process holds the lock on the lock file at path, tested without creating the file
// and without holding it longer than the test.
LockState ProbeFileLock(const std::string& path);

// Another name for an existing folder, made of ASCII bytes only and valid while this process runs
// (on Linux /proc/<pid>/fd/<n>, on a descriptor kept open for the folder); empty when none can be
// made. Windows makes none: an address there is converted from the ANSI code page whole, which
// represents any folder name the host writes, and a short 8.3 name may not exist.
std::string AsciiFolderAlias(const std::string& folder);

// The current working folder, or empty when it has none (it was deleted, say).
std::string CurrentFolder();
