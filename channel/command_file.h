#pragma once

#include "common/file_access.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view CommandFileName = "CmdHelp.dat";

inline constexpr std::int16_t ShowPageCommand = 1;
inline constexpr std::int16_t CloseCommand = 2;

// One command as the host wrote it. Fields after the command are read only for a show-page
// command, in file order, and stop at the first field that is missing or not a number.
struct HostCommand {
    std::int16_t Command = 0;
    std::optional<std::int16_t> Language;
    std::optional<std::int16_t> Page;
    std::optional<std::int16_t> Anchor;
    // A 16-bit word: a number from -32768 to 65535 keeps its bits, so 65535 and -1 are the same.
    std::optional<std::uint16_t> Flags;
};

// A missing or unreadable first field reads as command 0, which does nothing.
HostCommand ReadHostCommand(std::string_view text);

// What a command can make the viewer do.
class CommandActions {
  public:
    virtual ~CommandActions() = default;
    virtual void ShowPage(std::int16_t page, std::int16_t anchor) = 0;
    virtual void CloseViewer() = 0;
};

// The command text as the number reader sees it, kept in bounded memory however large the file:
// each run of white space, which the reader skips whatever its length, becomes one blank, leading
// ones are dropped, and the text stops growing at CommandTextLimit bytes, far beyond any command.
class CommandTextCondenser {
  public:
    // Whether more text is still wanted.
    bool Add(std::string_view chunk);
    const std::string& Text() const { return Kept; }

  private:
    std::string Kept;
    bool BlankPending = false;
};
inline constexpr std::size_t CommandTextLimit = 64 * 1024;

// Renames the command file at from to the name to, replacing the empty file there; whether the
// file was taken that way.
using CommandClaimer = std::function<bool(const std::string& from, const std::string& to)>;
bool ClaimByRenaming(const std::string& from, const std::string& to);

// One poll of the command file at path. Anything there that is not a regular file is removed when
// it can be and ignored. A regular file is taken by renaming it to a private name, which only one
// viewer (or the host withdrawing it) can do; the taken file is read, deleted, and only then is
// its command carried out: the language and the flags that were read are stored, then the page is
// shown or the viewer closed. A file that cannot be taken is left for the next poll, and a command
// is never carried out twice.
void PollCommandFile(const std::string& path, std::int16_t& helpLanguage,
                     std::uint16_t& contentsFlags, CommandActions& actions,
                     const CommandClaimer& claim = ClaimByRenaming);

// Removes a close command that waits at path, unread by any viewer: one left by a host that died
// waiting on it, which the viewer about to serve the folder would take and end on. With placedOver,
// only a close placed longer ago than that. It is moved aside first, so that a command another
// host places meanwhile is put back untouched. Whether one was removed.
bool WithdrawLeftClose(const std::string& path,
                       std::optional<std::chrono::milliseconds> placedOver = std::nullopt);

// Removes the private copies of the command file in dataDir (named as the file layer names a
// temporary file beside it) that were last written or renamed longer ago than age: left by a
// viewer or a host that was killed between taking or placing a command and deleting the copy,
// whose host has had its answer. They are never read.
inline constexpr std::chrono::seconds StalePrivateCopyAge(60);
void RemoveStalePrivateCopies(std::string_view dataDir,
                              std::chrono::milliseconds age = StalePrivateCopyAge);

// The same removal a slice at a time, so that a folder holding any number of entries never holds
// the window longer than one slice: each Step reads at most a slice's count of the folder's
// entries and removes those of them that are stale copies.
class StaleCopySweep {
  public:
    // Entries read per slice: a slice of stale copies, each looked at and removed, takes a few
    // milliseconds; other entries cost far less.
    static constexpr std::size_t SliceEntries = 64;

    // Begins a pass over the folder; a pass under way goes on instead.
    void Start(std::string_view dataDir, std::chrono::milliseconds age = StalePrivateCopyAge);
    bool Running() const { return Reader != nullptr; }
    // Reads at most limit entries; gives how many it read. The pass ends after the last one.
    std::size_t Step(std::size_t limit = SliceEntries);

  private:
    std::string DataDir;
    std::chrono::milliseconds Age{};
    std::unique_ptr<FolderReader> Reader;
};
