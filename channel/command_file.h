#pragma once

#include <cstdint>
#include <functional>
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
    std::optional<std::int16_t> Flags;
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

using FileRemover = std::function<bool(const std::string& path)>;
bool RemoveFile(const std::string& path);

// One poll of the command file at path. A file that cannot be opened is left for the next poll.
// One that opens is read whole, closed and deleted; only once it is gone is its command carried
// out: the language and the flags that were read are stored, then the page is shown or the
// viewer closed. A file that stays after its deletion failed is not acted on, so a command is
// never carried out twice; it is tried again at the next poll.
void PollCommandFile(const std::string& path, std::int16_t& helpLanguage,
                     std::uint16_t& contentsFlags, CommandActions& actions,
                     const FileRemover& remove = RemoveFile);
