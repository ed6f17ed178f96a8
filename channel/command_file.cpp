#include "channel/command_file.h"

#include "channel/number_reader.h"
#include "common/file_names.h"

#include <cstdio>

HostCommand ReadHostCommand(std::string_view text) {
    NumberReader reader(text);
    HostCommand command;
    command.Command = reader.NextShort().value_or(0);
    if (command.Command == ShowPageCommand) {
        command.Language = reader.NextShort();
        command.Page = reader.NextShort();
        command.Anchor = reader.NextShort();
        command.Flags = reader.NextShort();
    }
    return command;
}

bool RemoveFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

void PollCommandFile(const std::string& path, std::int16_t& helpLanguage,
                     std::uint16_t& contentsFlags, CommandActions& actions,
                     const FileRemover& remove) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        return;
    }
    const HostCommand command = ReadHostCommand(*text);
    if (!remove(path) && PathExists(path)) {
        return;
    }
    if (command.Language) {
        helpLanguage = *command.Language;
    }
    if (command.Flags) {
        contentsFlags = static_cast<std::uint16_t>(*command.Flags);
    }
    if (command.Command == ShowPageCommand && command.Page) {
        actions.ShowPage(*command.Page, command.Anchor.value_or(0));
    } else if (command.Command == CloseCommand) {
        actions.CloseViewer();
    }
}
