#include "host/host_channel.h"
#include "host/sorvhelpctl_commands.h"
#include "host/writer_commands.h"

#include "channel/command_file.h"
#include "channel/presence_marker.h"
#include "common/file_access.h"
#include "common/file_names.h"
#include "display/page_address.h"

#ifdef _WIN32
#include "host/system_message.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#endif

#include "sorvhelp_version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace sorvhelp::host;
namespace cli = sorvhelp::host::cli;
namespace {

constexpr int Success = 0;
constexpr int Failure = 1;
constexpr int UsageFailure = 2;
constexpr int NotRunning = 3;

// The hint names the help of the command given, or the tool's when none is known.
int UsageError(std::string_view command, const std::string& message) {
    std::cerr << "sorvhelpctl: " << message << "\nTry 'sorvhelpctl "
              << (command.empty() ? "" : std::string(command) + " ") << "--help'.\n";
    return UsageFailure;
}

int Failed(const std::string& message) {
    std::cerr << "sorvhelpctl: " << message << "\n";
    return Failure;
}

// The options a command was given, as the parser read them.
class GivenOptions {
  public:
    explicit GivenOptions(const CLI::App& command) : Command(command) {}

    bool contains(std::string_view name) const { return Option(name).count() > 0; }
    // The value of an option given once.
    std::string operator[](std::string_view name) const {
        const std::vector<std::string>& values = Option(name).results();
        return values.empty() ? std::string() : values.front();
    }

  private:
    const CLI::Option& Option(std::string_view name) const {
        return *Command.get_option(std::string(name));
    }

    const CLI::App& Command;
};

// A decimal number of a command field: an optional sign, then digits only.
std::optional<std::string> ParseField(std::string_view name, std::string_view text,
                                      std::int64_t& number, std::int64_t maximum = 32767) {
    const bool hasSign = text.starts_with('+') || text.starts_with('-');
    const std::string_view magnitude = hasSign ? text.substr(1) : text;
    if (magnitude.empty() || magnitude.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::string(name) + ": '" + std::string(text) + "' is not a decimal number";
    }
    // from_chars takes a minus sign but no plus sign.
    const std::string_view digits = text.starts_with('-') ? text : magnitude;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (result.ec == std::errc::result_out_of_range || number < -32768 || number > maximum) {
        return std::string(name) + ": " + std::string(text) + " is outside -32768.." +
               std::to_string(maximum);
    }
    return std::nullopt;
}

std::optional<std::string> ParseLanguage(std::string_view text, std::int64_t& language) {
    auto lowered = std::string(text);
    for (char& c : lowered) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    if (lowered == "fr") {
        language = FrenchLanguageCode;
        return std::nullopt;
    }
    if (lowered == "en") {
        language = EnglishLanguageCode;
        return std::nullopt;
    }
    if (!text.empty() && std::string_view("+-0123456789").find(text[0]) != std::string_view::npos) {
        return ParseField("--lang", text, language);
    }
    return "--lang: '" + std::string(text) + "' is neither fr, en nor a decimal number";
}

std::optional<std::string> ParseTimeout(std::string_view text, std::chrono::milliseconds& timeout) {
    double seconds = -1;
    const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    if (!plain || error != std::errc() || end != text.data() + text.size() ||
        !(seconds >= 0 && seconds <= 86400)) {
        return "--timeout: '" + std::string(text) + "' is not a number of seconds from 0 to 86400";
    }
    timeout = std::chrono::milliseconds(std::llround(seconds * 1000));
    return std::nullopt;
}

std::optional<std::string> ReadSendOptions(const GivenOptions& given, SendOptions& options) {
    options.WaitUntilTaken = !given.contains("--no-wait");
    if (given.contains("--timeout")) {
        return ParseTimeout(given["--timeout"], options.Timeout);
    }
    return std::nullopt;
}

#ifdef _WIN32
constexpr std::string_view SettingsPlaceLabel = "Settings key: ";
constexpr std::string_view NoSettingsText = "there is no registry key ";

bool SettingsExist() {
    HKEY key = nullptr;
    const std::string path = SettingsPlace().substr(std::string_view("HKEY_CURRENT_USER\\").size());
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// Makes the folder and those above it; why it could not, or nothing. The A call names it in the
// code page, as the viewer does.
std::optional<std::string> CreateFolders(std::string folder) {
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    const int result = SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    if (result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS) {
        return std::nullopt;
    }
    return SystemMessage(static_cast<DWORD>(result));
}

// The folder made absolute from the current folder, as the system names it (ANSI).
std::optional<std::string> AbsoluteFolder(const std::string& folder) {
    const bool absolute =
        (folder.size() > 2 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/')) ||
        folder.starts_with("\\\\") || folder.starts_with("//");
    if (absolute) {
        return folder;
    }
    char full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        return std::nullopt;
    }
    return std::string(full, length);
}
#else
constexpr std::string_view SettingsPlaceLabel = "Settings file: ";
constexpr std::string_view NoSettingsText = "there is no settings file ";

bool SettingsExist() {
    return PathExists(SettingsPlace());
}

// Makes the folder and those above it; why it could not, or nothing.
std::optional<std::string> CreateFolders(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? std::optional(error.message()) : std::nullopt;
}

// The folder made absolute from the current folder; the bytes of an absolute one are kept as
// given.
std::optional<std::string> AbsoluteFolder(const std::string& folder) {
    if (folder.starts_with('/')) {
        return folder;
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) {
        return std::nullopt;
    }
    return (current / folder).lexically_normal().string();
}
#endif

// The data folder as setup leaves it: made when missing, as the host program's installer does,
// and refused when it is something else or nothing can be written there.
std::optional<std::string> PrepareDataFolder(const std::string& folder) {
    if (const FileKind kind = KindOf(folder);
        !IsFolder(folder) && (kind == FileKind::Missing || kind == FileKind::Other)) {
        if (const std::optional<std::string> error = CreateFolders(folder)) {
            return "cannot create the data folder " + folder + ": " + *error;
        }
        std::cout << "sorvhelpctl: created the data folder " << folder << "\n";
    }
    if (const HostResult usable = CheckWritableDataFolder(folder); !usable.Ok()) {
        return usable.Message;
    }
    return std::nullopt;
}

int RunSetup(const GivenOptions& given) {
    InstallLocations locations;
    for (const auto& [option, name, folder] :
         {std::tuple{"--program-dir", "ProgramDir", &locations.ProgramDir},
          std::tuple{"--data-dir", "DataDir", &locations.DataDir}}) {
        if (const HostResult named = FolderForViewer(name, given[option], *folder); !named.Ok()) {
            return Failed(named.Message);
        }
        // An empty folder stays empty, for the check to name it.
        if (!folder->empty()) {
            const std::optional<std::string> absolute = AbsoluteFolder(*folder);
            if (!absolute) {
                return Failed(std::string("cannot make ") + name + " " + *folder +
                              " absolute: the current folder is unknown");
            }
            *folder = *absolute;
        }
        if (const HostResult checked = CheckFolderText(name, *folder); !checked.Ok()) {
            return UsageError("setup", checked.Message);
        }
    }
    if (const std::optional<std::string> refused = PrepareDataFolder(locations.DataDir)) {
        return Failed(*refused);
    }
    const HostResult result = WriteSettings(locations);
    if (!result.Ok()) {
        return Failed(result.Message);
    }
    // The settings stand either way: the manual may be installed later.
    if (!ManualInstalled(FrenchProfile, locations.ProgramDir) &&
        !ManualInstalled(EnglishProfile, locations.ProgramDir)) {
        std::cerr << "sorvhelpctl: warning: the program folder " << locations.ProgramDir
                  << " holds the manual in neither language (no " << FrenchProfile.ProbeFile
                  << ", no " << EnglishProfile.ProbeFile
                  << "), so the viewer will show the maker's online manual\n";
    }
    return Success;
}

// The data folder from the settings, as the viewer will read it; nothing once the reason it is
// unusable has been printed.
std::optional<std::string> ConfiguredDataFolder() {
    const ViewerStatus status = ReadStatus();
    if (status.SettingsFile.empty()) {
        Failed("neither XDG_CONFIG_HOME nor HOME is set, so there are no settings");
        return std::nullopt;
    }
    if (!status.DataDirNotNameable.empty()) {
        Failed(status.DataDirNotNameable);
        return std::nullopt;
    }
    if (status.Locations.DataDir.empty()) {
        Failed(std::string(SettingsExist() ? "no readable DataDir is set in " : NoSettingsText) +
               status.SettingsFile + "; run 'sorvhelpctl setup' first");
        return std::nullopt;
    }
    if (const std::string why = WhyNotAFolder(status.Locations.DataDir); !why.empty()) {
        Failed("the data folder " + status.Locations.DataDir + " " + why);
        return std::nullopt;
    }
    return status.Locations.DataDir;
}

int RunShow(const GivenOptions& given) {
    ShowPageRequest request;
    std::optional<std::string> error = ParseField("--page", given["--page"], request.Page);
    if (!error && given.contains("--lang")) {
        error = ParseLanguage(given["--lang"], request.Language);
    }
    if (!error && given.contains("--anchor")) {
        error = ParseField("--anchor", given["--anchor"], request.Anchor);
    }
    if (!error && given.contains("--flags")) {
        error = ParseField("--flags", given["--flags"], request.Flags, FlagsMaximum);
    }
    SendOptions options;
    if (!error) {
        error = ReadSendOptions(given, options);
    }
    if (error) {
        return UsageError("show", *error);
    }
    const std::optional<std::string> dataDir = ConfiguredDataFolder();
    if (!dataDir) {
        return Failure;
    }
    const bool start = given.contains("--start");
    // A command left for a later viewer, or one the viewer just started is to take, is sent
    // whether or not a viewer holds the folder yet.
    options.OnlyToAViewer = options.WaitUntilTaken && !start;
    const HostResult result = StartAndSend(*dataDir, request, start, options);
    if (result.Outcome == HostOutcome::NoViewer) {
        return Failed(result.Message + "; add --start to start one");
    }
    return result.Ok() ? Success : Failed(result.Message);
}

int RunClose(const GivenOptions& given) {
    SendOptions options;
    if (auto error = ReadSendOptions(given, options)) {
        return UsageError("close", *error);
    }
    const std::optional<std::string> dataDir = ConfiguredDataFolder();
    if (!dataDir) {
        return Failure;
    }
    // With no viewer, the state asked for holds: a close left in place would close the next one.
    options.OnlyToAViewer = true;
    const HostResult result = SendCommand(*dataDir, CloseRequest{}, options);
    if (result.Outcome == HostOutcome::NoViewer) {
        std::cout << "sorvhelpctl: " << result.Message << "\n";
        return Success;
    }
    return result.Ok() ? Success : Failed(result.Message);
}

int RunStatus(const GivenOptions&) {
    const ViewerStatus status = ReadStatus();
    auto shown = [](const std::string& folder) { return folder.empty() ? "(not set)" : folder; };
    const std::string& dataDir = status.Locations.DataDir;
    const std::string why = dataDir.empty() ? std::string() : WhyNotAFolder(dataDir);
    std::cout << SettingsPlaceLabel
              << (status.SettingsFile.empty() ? "(none: neither XDG_CONFIG_HOME nor HOME is set)"
                                              : status.SettingsFile)
              << "\n";
    std::cout << "ProgramDir: " << shown(status.Locations.ProgramDir) << "\n";
    std::cout << "DataDir: " << shown(dataDir) << (why.empty() ? "" : " (" + why + ")") << "\n";
    if (dataDir.empty() || !why.empty()) {
        std::cout << "Presence marker: unknown (no data folder)\n";
        std::cout << "Pending command: unknown (no data folder)\n";
    } else {
        const char* marker =
            status.MarkerPresent
                ? (status.ViewerRunning ? "present (a viewer runs)"
                                        : "stale (present, but no viewer holds the data folder)")
                : (status.ViewerRunning ? "absent (a viewer holds the data folder without one)"
                                        : "absent (no viewer runs)");
        std::cout << "Presence marker: " << marker << "\n";
        std::cout << "Pending command: "
                  << (status.CommandPending
                          ? "yes (" + std::string(CommandFileName) + " waits to be taken)"
                      : status.CommandInTheWay.empty() ? std::string("none")
                                                       : "none (" + status.CommandInTheWay + ")")
                  << "\n";
    }
    // As a service's status does: 3 when no viewer runs, so that a script can test it.
    return status.ViewerRunning ? Success : NotRunning;
}

// What runs a command of cli::Commands(): a function given the options as the parser read them,
// or one that reads the command's arguments itself.
struct CommandRun {
    std::string_view Name;
    int (*Run)(const GivenOptions& given);
    int (*RunArguments)(const std::vector<std::string_view>& arguments) = nullptr;
};

constexpr CommandRun Runs[] = {
    {"setup", RunSetup},
    {"show", RunShow},
    {"close", RunClose},
    {"status", RunStatus},
    {"check", nullptr, RunCheck},
    {"preview", nullptr, RunPreview},
    {"search", nullptr, RunSearch},
};

const CommandRun* RunOf(std::string_view name) {
    for (const CommandRun& run : Runs) {
        if (run.Name == name) {
            return &run;
        }
    }
    return nullptr;
}

constexpr std::size_t HelpWidth = 79;
constexpr std::size_t OptionColumn = 24;

const cli::CommandText* CommandTextOf(std::string_view name) {
    for (const cli::CommandText& command : cli::Commands()) {
        if (command.Name == name) {
            return &command;
        }
    }
    return nullptr;
}

// The usage lines at the head of each --help and the list of commands, from the same table as the
// manual page.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App* app, std::string) const override {
        std::string usage = "\nUsage:\n";
        for (const cli::CommandText& command : cli::Commands()) {
            if (app->get_parent() == nullptr || app->get_name() == command.Name) {
                usage += UsageLines(command);
            }
        }
        if (app->get_parent() == nullptr) {
            usage += "  sorvhelpctl COMMAND --help\n  sorvhelpctl help [COMMAND]\n"
                     "  sorvhelpctl --version\n";
        }
        return usage;
    }

    std::string make_subcommand(const CLI::App* command) const override {
        std::ostringstream line;
        CLI::detail::format_help(line, command->get_name(),
                                 std::string(CommandTextOf(command->get_name())->Summary),
                                 get_column_width());
        return line.str();
    }

  private:
    // "  sorvhelpctl show --page N [--lang ...]".
    static std::string UsageLines(const cli::CommandText& command) {
        const std::string head = "  sorvhelpctl " + std::string(command.Name);
        const std::string options = cli::UsageLine(command).substr(command.Name.size());
        // The options wrapped after the command's name, their lines under the first option.
        std::string wrapped = options.empty()
                                  ? std::string()
                                  : " " + cli::Wrap(options.substr(1), HelpWidth - head.size() - 1);
        for (std::size_t at = wrapped.find('\n'); at != std::string::npos;
             at = wrapped.find('\n', at + 1)) {
            wrapped.insert(at + 1, std::string(head.size() + 1, ' '));
        }
        return head + wrapped + "\n";
    }
};

void DefineCommands(CLI::App& tool) {
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(OptionColumn);
    tool.formatter(formatter);
    tool.description(cli::Wrap(cli::ToolDescription, HelpWidth));
    tool.footer(cli::Wrap(cli::ValuesText, HelpWidth) + "\n\n" +
                cli::Wrap("Exit status: " + std::string(cli::ExitStatusText), HelpWidth));
    tool.set_version_flag("--version", "sorvhelpctl " SORVHELP_VERSION_TEXT);
    // At most one command; anything the parser does not know is left for the checks below.
    tool.require_subcommand(0, 1);
    tool.allow_extras();
    for (const cli::CommandText& text : cli::Commands()) {
        CLI::App* command = tool.add_subcommand(std::string(text.Name), std::string(text.Summary));
        command->group("Commands");
        command->allow_extras();
        command->description(cli::Wrap(text.Description, HelpWidth));
        // Set for each, since a command takes the tool's footer otherwise.
        if (RunOf(text.Name)->RunArguments != nullptr) {
            // The command reads its arguments itself; its options are shown from the table.
            command->prefix_command();
            std::ostringstream options;
            for (const cli::OptionText& option : text.Options) {
                CLI::detail::format_help(
                    options,
                    std::string(option.Name) +
                        (option.Value.empty() ? "" : " " + std::string(option.Value)),
                    cli::Wrap(option.Help, HelpWidth - OptionColumn), OptionColumn);
            }
            // Under the parser's own options, which end with a blank line.
            command->footer(options.str());
            continue;
        }
        command->footer(cli::Wrap(cli::ValuesTextOf(text), HelpWidth));
        for (const cli::OptionText& option : text.Options) {
            const std::string help = cli::Wrap(option.Help, HelpWidth - OptionColumn);
            CLI::Option* added =
                option.Value.empty()
                    ? command->add_flag(std::string(option.Name))->description(help)
                    // The next argument is the value even when it starts with '-' (--page -3).
                    : command->add_option(std::string(option.Name), help)
                          ->expected(1)
                          ->type_name(std::string(option.Value));
            // Repetitions are kept, so that the checks can name them.
            added->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
    }
}

// What the parser let through that the command line may not hold, as the usage error to print.
std::optional<std::string> CheckGiven(const CLI::App& tool, const CLI::App* command) {
    if (command == nullptr) {
        const std::vector<std::string> extras = tool.remaining();
        return extras.empty() ? "no command given" : "unknown command '" + extras.front() + "'";
    }
    const std::string name = command->get_name();
    if (const std::vector<std::string> extras = command->remaining(); !extras.empty()) {
        const std::string& extra = extras.front();
        if (extra.starts_with("-")) {
            return "unknown option '" + extra.substr(0, extra.find('=')) + "' for " + name;
        }
        return "unexpected argument '" + extra + "'";
    }
    const std::vector<cli::CommandText>& commands = cli::Commands();
    const auto text = std::find_if(commands.begin(), commands.end(),
                                   [&](const cli::CommandText& row) { return row.Name == name; });
    for (const cli::OptionText& option : text->Options) {
        const CLI::Option& given = *command->get_option(std::string(option.Name));
        const std::string optionName(option.Name);
        if (given.count() > 1) {
            return optionName + " is given twice";
        }
        if (option.Value.empty() && given.count() == 1 && given.results().front() != "true") {
            return optionName + " takes no value";
        }
        if (option.Required && given.count() == 0) {
            return name + " needs " + optionName;
        }
    }
    return std::nullopt;
}

} // namespace

// The arguments as UTF-8: on Windows read from the wide command line, since the 8-bit one has
// characters outside the code page already replaced.
std::vector<std::string> ArgumentTexts(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> texts;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i) {
        texts.push_back(Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return texts;
#else
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
#endif
}

// The command the arguments name first, whose help a usage error points to; empty when none.
std::string_view CommandGiven(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (const cli::CommandText* command = CommandTextOf(argument)) {
            return command->Name;
        }
    }
    return {};
}

int main(int argc, char** argv) {
    CLI::App tool;
    tool.name("sorvhelpctl");
    DefineCommands(tool);
    std::vector<std::string> arguments = ArgumentTexts(argc, argv);
    // "help [COMMAND]" is the tool's or the command's --help.
    if (!arguments.empty() && arguments.front() == "help") {
        if (arguments.size() > 2) {
            return UsageError({}, "unexpected argument '" + arguments[2] + "'");
        }
        if (arguments.size() == 2 && CommandTextOf(arguments[1]) == nullptr) {
            return UsageError({}, "unknown command '" + arguments[1] + "'");
        }
        arguments.erase(arguments.begin());
        arguments.push_back("--help");
    }
    const std::string_view given = CommandGiven(arguments);
    // The parser takes the arguments last first.
    std::reverse(arguments.begin(), arguments.end());
    try {
        tool.parse(arguments);
    } catch (const CLI::CallForHelp& help) {
        return tool.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return tool.exit(version);
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // The parser's only mismatch left is an option without its value: "--page: 1 required N
        // missing".
        const std::string what = mismatch.what();
        return UsageError(given, what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ParseError& error) {
        return UsageError(given, error.what());
    }
    const std::vector<CLI::App*> chosen = tool.get_subcommands();
    const CLI::App* command = chosen.empty() ? nullptr : chosen.front();
    const CommandRun* run = command == nullptr ? nullptr : RunOf(command->get_name());
    if (run != nullptr && run->RunArguments != nullptr) {
        const std::vector<std::string> given = command->remaining();
        return run->RunArguments(std::vector<std::string_view>(given.begin(), given.end()));
    }
    if (const std::optional<std::string> error = CheckGiven(tool, command)) {
        return UsageError(command == nullptr ? std::string_view{} : command->get_name(), *error);
    }
    return run->Run(GivenOptions(*command));
}
