/*
 * Holds the text that describes the tool's commands and turns it into usage lines and wrapped
 * help. One table, returned by Commands(), drives both the help and the parser: DefineCommands in
 * sorvhelpctl.cpp registers subcommands and options from it, and CheckGiven tests the parsed
 * options against the same rows. UsageLine, ValuesTextOf and Wrap are pure functions of their
 * arguments, so they can be called in any order. A change to a row can therefore alter what the
 * command line accepts as well as what the help says.
 */
#include "host/sorvhelpctl_commands.h"

#include <algorithm>

namespace sorvhelp::host::cli {

namespace {

#ifdef _WIN32
constexpr std::string_view SetupDescription =
    "Writes both folders as the text values ProgramDir and DataDir of the registry key "
    "HKEY_CURRENT_USER\\Software\\MORVELA\\Sorvanta 3.4, creating it when needed. A relative "
    "folder is made absolute from the current folder first. A data folder that does not exist is "
    "created, as the host program's installer does; one that is a file, or where nothing can be "
    "written, is refused. Each folder must be shorter than 500 bytes in the ANSI code page, and "
    "every character of it must be in that code page.";
constexpr std::string_view StartHelp =
    "first starts the viewer when none holds the data folder (a presence marker left by a viewer "
    "that ended does not count): %SORVHELP_VIEWER%, else sorvhelp.exe beside this program, else "
    "sorvhelp.exe on PATH";
#else
// The two versions of this text differ because the settings lie in the registry on Windows and in
// a file elsewhere. Behaviour common to both, such as making a folder absolute or creating the
// data folder, is described in each and has to be edited twice.
constexpr std::string_view SetupDescription =
    "Writes both folders to $XDG_CONFIG_HOME/MORVELA/Sorvanta 3.4.conf ($HOME/.config/... when "
    "XDG_CONFIG_HOME is unset or empty), keeping its other lines. A relative folder is made "
    "absolute from the current folder first. A data folder that does not exist is created, as the "
    "host program's installer does; one that is a file, or where nothing can be written, is "
    "refused. Each folder must be shorter than 500 bytes.";
constexpr std::string_view StartHelp =
    "first starts the viewer when none holds the data folder (a presence marker left by a viewer "
    "that ended does not count): $SORVHELP_VIEWER, else sorvhelp beside this program, else "
    "sorvhelp on PATH";
#endif

constexpr OptionText NoWait{"--no-wait", "",
                            "returns once the command is written, not once the viewer has taken "
                            "it"};
// The bounds repeat what ParseTimeout accepts, 0 to 86400 seconds, fractions included; change the
// two together.
constexpr OptionText Timeout{"--timeout", "SECONDS",
                             "how long to wait for the viewer to take the command (default 5, at "
                             "most 86400; 0 makes one attempt)"};
// Has the same option name as Timeout but other help, since for show the wait also covers starting
// the viewer. A command lists one or the other, never both.
constexpr OptionText StartTimeout{"--timeout", "SECONDS",
                                  "how long to wait for the viewer to take the command, its start "
                                  "with --start included (default 5, at most 86400; 0 makes one "
                                  "attempt)"};

// ParseField enforces this range, with a higher maximum passed for --flags. The same sentence
// opens ValuesText below, so a new range has to be written in both.
constexpr std::string_view NumbersText =
    "Numbers are decimal, from -32768 to 32767; --flags is a 16-bit word, from -32768 to 65535.";

} // namespace

const std::string_view ToolDescription =
    "sorvhelpctl does what the host program does for the viewer: it writes the settings that name "
    "the host's program and data folders, sends commands to the viewer through the data folder, "
    "starts the viewer, and reports what the viewer would find.";

const std::string_view ValuesText =
    "Numbers are decimal, from -32768 to 32767; --flags is a 16-bit word, from -32768 to 65535. "
    "Options take their value as the next argument or after '=' (--page=15).";

// Builds the footer of one command's help from its own options. For show the first option with a
// value is --page, giving the number ranges and then "(--page=N)"; close has no N option, so it
// gets only the sentence ending "(--timeout=SECONDS)"; status has no options and gets an empty
// string.
std::string ValuesTextOf(const CommandText& command) {
    const auto valued =
        std::find_if(command.Options.begin(), command.Options.end(),
                     [](const OptionText& option) { return !option.Value.empty(); });
    // Without this return, the example below would dereference the end iterator for a command that
    // has only flags or no options.
    if (valued == command.Options.end()) {
        return {};
    }
    // The match is on the exact placeholder "N", so values such as SECONDS or fr|en|NUMBER do not
    // bring in the sentence on ranges.
    const bool numbers = std::any_of(command.Options.begin(), command.Options.end(),
                                     [](const OptionText& option) { return option.Value == "N"; });
    return (numbers ? std::string(NumbersText) + " " : std::string()) +
           "Options take their value as the next argument or after '=' (" +
           std::string(valued->Name) + "=" + std::string(valued->Value) + ").";
}

// The numbers must agree with the constants Success, Failure, UsageFailure and NotRunning that the
// commands return.
const std::string_view ExitStatusText =
    "0 done (for close also when no viewer runs, as none is left to close); 1 failed: nothing "
    "sent, no viewer runs to show a page, or the command was not taken in time, then withdrawn, so "
    "that it will never be carried out; 2 usage error; 3 for status, no viewer runs.";

// XDG_CONFIG_HOME and HOME share a row because the second matters only when the first is unset or
// empty.
const std::vector<NamedText> Environment = {
    {"SORVHELP_VIEWER",
     "the viewer that --start starts: a path, or a name looked up on PATH; when unset or empty, "
     "sorvhelp beside sorvhelpctl, else on PATH"},
    {"XDG_CONFIG_HOME, HOME",
     "where the settings file lies: $XDG_CONFIG_HOME/MORVELA/Sorvanta 3.4.conf, or "
     "$HOME/.config/MORVELA/Sorvanta 3.4.conf when XDG_CONFIG_HOME is unset or empty"},
};

// Each name here also needs an entry in Runs of sorvhelpctl.cpp: DefineCommands dereferences what
// RunOf finds without testing for null. An option with an empty value is registered as a flag, and
// a required one is enforced by CheckGiven. For check, preview and search the options serve only
// as help text there, since those commands read their arguments themselves.
const std::vector<CommandText>& Commands() {
    // Built at the first call and kept until the program ends, so the row pointers that
    // CommandTextOf hands out stay valid.
    static const std::vector<CommandText> commands = {
        {"setup",
         "writes the two folders the viewer reads at its start",
         SetupDescription,
         {{"--program-dir", "DIR",
           "the host program's folder, which holds the installed manual (DataFR/Aide, "
           "DataEN/Help)",
           true},
          {"--data-dir", "DIR",
           "the host program's data folder, where the host and the viewer exchange files", true}}},
        {"show",
         "asks the viewer to show a page",
         "Asks the viewer to show a page and waits until it has taken the command (taken, not "
         "shown: a page the manual lacks gives the viewer's own page saying so). With no viewer "
         "running and without --start it fails at once, writing nothing; with --no-wait the "
         "command is left for a viewer started later.",
         {{"--page", "N",
           "0 the glossary, -1 the web site's home page, -2 and -4 the customer pages, -3 the "
           "purchase page, -5 the videos page, else page N of the manual",
           true},
          {"--lang", "fr|en|NUMBER",
           "the language: fr is 1, en is 2; 1 is French, any other number English (default en)"},
          {"--anchor", "N", "0 none (default), else the mark L00N of the page"},
          {"--flags", "N",
           "the contents flags (default 0): with bit value 2 Contents shows page 1, else with 4 "
           "page 2, else page 3"},
          {"--start", "", StartHelp},
          NoWait,
          StartTimeout}},
        {"close",
         "asks the viewer to close",
         "Asks the viewer to close and waits until it has taken the command. With no viewer "
         "running it says so and ends at once with exit status 0, writing nothing.",
         {NoWait, Timeout}},
        {"status",
         "prints what the viewer would find",
         "Prints both folders as the viewer reads them, whether the data folder is there, whether "
         "the presence marker is there and a viewer runs, and whether a command waits to be "
         "taken. Exit status 0 when a viewer runs, 3 when none does.",
         {}},
        // For the manual's writers: host/writer_commands.cpp reads their arguments.
        {"check",
         "checks an installed manual",
         "Checks the installed manual in FOLDER (a program folder holding DataFR/Aide and "
         "DataEN/Help, or one language folder; default the program folder of the settings) and "
         "prints each finding as PATH:LINE:COLUMN: error: TEXT (or warning:), then a summary; "
         "exit status 1 when it found errors.",
         {{"--pages", "LIST",
           "checks the page numbers and anchors a host opens, as 15,16#3,77, in both languages"},
          {"--list", "",
           "prints every page number with its anchors and title in each language instead"}},
         "[FOLDER]"},
        {"preview",
         "shows a folder of pages in a viewer of its own",
         "Shows the pages of FOLDER in a viewer of its own, with a private data folder and "
         "settings that leave the host's as they are, until its window closes or Ctrl+C (exit "
         "status 130); F5 shows an edited page again.",
         {{"--page", "N", "the page shown first (default 3, else the first page)"},
          {"--lang", "fr|en", "the language (default en when FOLDER holds English pages)"},
          {"--anchor", "N", "the mark L00N of the page (default none)"}},
         "FOLDER"},
        {"search",
         "searches a folder of pages as a reader would",
         "Searches the pages of FOLDER (a program folder holding DataFR/Aide or DataEN/Help, or "
         "one folder of pages) for QUERY as the viewer's search of every page does, and prints "
         "one result a line, best first: its rank, page file, title and excerpt, separated by "
         "tabs. When the words typed find nothing or very little and close words of the pages "
         "are searched instead, it says so on the error output. Exit status 0 with results, 1 "
         "with none, 2 usage error.",
         {{"--lang", "fr|en", "the language (default en when FOLDER holds English pages)"},
          {"--limit", "N", "the most results printed, from 1 to 1000 (default 50)"}},
         "FOLDER QUERY"},
    };
    return commands;
}

// The line has to begin with the bare command name, because HelpFormatter cuts off that many
// characters before wrapping the rest. The row for check gives "check [FOLDER] [--pages LIST]
// [--list]"; status gives just "status".
std::string UsageLine(const CommandText& command) {
    std::string line(command.Name);
    // Operands come from the table with their own brackets when optional, unlike options, whose
    // brackets are added below.
    if (!command.Operands.empty()) {
        line += " " + std::string(command.Operands);
    }
    for (const OptionText& option : command.Options) {
        std::string usage(option.Name);
        if (!option.Value.empty()) {
            usage += " " + std::string(option.Value);
        }
        line += option.Required ? " " + usage : " [" + usage + "]";
    }
    return line;
}

// Fills lines greedily, breaking only at blanks. With width 9, "aa bbb cccc" puts "aa bbb" on the
// first line (6 characters), and "cccc" on the next, as 6 + 1 + 4 exceeds 9. Width is counted in
// bytes, and a newline already in the text does not restart the count.
std::string Wrap(std::string_view text, std::size_t width) {
    std::string wrapped;
    std::size_t lineLength = 0;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        // The last word has no blank after it; npos + 1 would wrap to 0 and keep the same text
        // forever.
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        // The 1 is the joining blank, and a line of exactly the width still fits. Testing for a
        // non-empty line keeps a word longer than the width from leaving an empty line before it;
        // such a word stays whole and overruns.
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            wrapped += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
    }
    return wrapped;
}

} // namespace sorvhelp::host::cli
