#pragma once

#include <string>
#include <string_view>
#include <vector>

// What sorvhelpctl offers, as data: its --help and its manual page are both made from it, so the
// two cannot drift apart. A command is a row of Commands() and a function of sorvhelpctl.cpp.
namespace sorvhelp::host::cli {

struct OptionText {
    std::string_view Name;
    // The value's name in the usage ("N", "DIR"); empty for a flag.
    std::string_view Value;
    std::string_view Help;
    bool Required = false;
};

struct CommandText {
    std::string_view Name;
    // One line in the list of commands.
    std::string_view Summary;
    // What the command does, for its --help and the manual page.
    std::string_view Description;
    std::vector<OptionText> Options;
    // What the command takes besides its options, in the usage ("[FOLDER]").
    std::string_view Operands = {};
};

struct NamedText {
    std::string_view Name;
    std::string_view Text;
};

inline constexpr std::string_view ToolName = "sorvhelpctl";
inline constexpr std::string_view ToolSummary =
    "drive the SorvHelp viewer as the host program does";
extern const std::string_view ToolDescription;
// How numbers and values are written, for every command.
extern const std::string_view ValuesText;
extern const std::string_view ExitStatusText;
extern const std::vector<NamedText> Environment;

const std::vector<CommandText>& Commands();

// How the command's own options take their values, for its --help: the numbers' ranges when it
// takes numbers of a command, and the '=' form; empty for a command without options.
std::string ValuesTextOf(const CommandText& command);

// The command's usage line without the tool's name: "show --page N [--lang fr|en|NUMBER] ...".
std::string UsageLine(const CommandText& command);

// The text broken into lines of at most width characters at blanks; a word longer than the width
// stands on a line of its own.
std::string Wrap(std::string_view text, std::size_t width);

} // namespace sorvhelp::host::cli
