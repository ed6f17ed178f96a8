#include "host/host_channel.h"
#include "host/writer_commands.h"

#include "channel/command_file.h"
#include "channel/presence_marker.h"
#include "common/file_access.h"

#ifdef _WIN32
#include "host/windows_text.h"

#include <windows.h>

#include <shellapi.h>
#endif

#include <charconv>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace sorvhelp::host;
namespace {

#ifdef _WIN32
constexpr std::string_view SetupText =
    R"(  setup    writes both folders, as given, as the text values ProgramDir and DataDir of the
           registry key HKEY_CURRENT_USER\Software\MORVELA\Sorvanta 3.4, creating it when
           needed; each folder must be shorter than 500 bytes in the ANSI code page, and
           every character of it must be in that code page
)";
constexpr std::string_view StartText =
    R"(  --start  first starts the viewer when none holds the data folder (a presence marker left
           by a viewer that ended does not count): %SORVHELP_VIEWER%, else sorvhelp.exe beside
           this program, else sorvhelp.exe on PATH
)";
constexpr std::string_view SettingsPlaceLabel = "Settings key: ";
#else
constexpr std::string_view SetupText =
    R"(  setup    writes both folders, as given, to $XDG_CONFIG_HOME/MORVELA/Sorvanta 3.4.conf
           ($HOME/.config/... when XDG_CONFIG_HOME is unset or empty), keeping its other lines;
           each folder must be shorter than 500 bytes
)";
constexpr std::string_view StartText =
    R"(  --start  first starts the viewer when none holds the data folder (a presence marker left
           by a viewer that ended does not count): $SORVHELP_VIEWER, else sorvhelp beside
           this program, else sorvhelp on PATH
)";
constexpr std::string_view SettingsPlaceLabel = "Settings file: ";
#endif

constexpr std::string_view UsageStart =
    R"(Usage:
  sorvhelpctl setup --program-dir DIR --data-dir DIR
  sorvhelpctl show --page N [--lang fr|en|NUMBER] [--anchor N] [--flags N]
                   [--start] [--no-wait] [--timeout SECONDS]
  sorvhelpctl close [--no-wait] [--timeout SECONDS]
  sorvhelpctl status
)";
constexpr std::string_view ShowText =
    R"(  show     asks the viewer to show page N (0 the glossary, -1..-5 web pages, else a manual
           page) in language --lang (default en; fr is 1, en is 2), at anchor --anchor
           (default 0, none), with contents flags --flags (default 0)
)";
constexpr std::string_view EndText =
    R"(  close    asks the viewer to close
  status   prints both folders as the viewer reads them, whether the presence marker is
           there and a viewer runs, and whether a command waits to be taken
  --no-wait  returns once the command is written, not once the viewer has taken it
  --timeout  how long to wait for the viewer, in seconds (default 5, at most 86400)

  Numbers are decimal, from -32768 to 32767; --flags is a 16-bit word, from -32768 to
  65535. Options take their value as the next argument
  or after '=' (--page=15).
  Exit status: 0 done, 1 failed (nothing sent, or not taken in time), 2 usage error.
)";

constexpr int Success = 0;
constexpr int Failure = 1;
constexpr int UsageFailure = 2;

void PrintUsage(std::ostream& out) {
    out << UsageStart << WriterUsage << "\n"
        << SetupText << ShowText << StartText << WriterHelp << EndText;
}

int UsageError(const std::string& message) {
    std::cerr << "sorvhelpctl: " << message << "\n";
    PrintUsage(std::cerr);
    return UsageFailure;
}

int Failed(const std::string& message) {
    std::cerr << "sorvhelpctl: " << message << "\n";
    return Failure;
}

struct KnownOption {
    std::string_view Name;
    bool TakesValue;
};

// The options given to a command: a name maps to its value, or to "" for a flag.
using GivenOptions = std::map<std::string, std::string, std::less<>>;

std::optional<std::string> ParseOptions(std::string_view command,
                                        const std::vector<std::string_view>& arguments,
                                        const std::vector<KnownOption>& known,
                                        GivenOptions& given) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.starts_with("--")) {
            return "unexpected argument '" + std::string(argument) + "'";
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const KnownOption* option = nullptr;
        for (const KnownOption& candidate : known) {
            if (candidate.Name == name) {
                option = &candidate;
            }
        }
        if (option == nullptr) {
            return "unknown option '" + std::string(name) + "' for " + std::string(command);
        }
        if (given.contains(name)) {
            return std::string(name) + " is given twice";
        }
        std::string value;
        if (equals != std::string_view::npos) {
            if (!option->TakesValue) {
                return std::string(name) + " takes no value";
            }
            value = argument.substr(equals + 1);
        } else if (option->TakesValue) {
            // The next argument is the value even when it starts with '-', as "--page -3" does.
            if (i + 1 == arguments.size()) {
                return std::string(name) + " needs a value";
            }
            value = arguments[++i];
        }
        given.emplace(name, std::move(value));
    }
    return std::nullopt;
}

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
    if (const auto timeout = given.find("--timeout"); timeout != given.end()) {
        return ParseTimeout(timeout->second, options.Timeout);
    }
    return std::nullopt;
}

int RunSetup(const std::vector<std::string_view>& arguments) {
    GivenOptions given;
    if (auto error = ParseOptions("setup", arguments,
                                  {{"--program-dir", true}, {"--data-dir", true}}, given)) {
        return UsageError(*error);
    }
    for (const char* required : {"--program-dir", "--data-dir"}) {
        if (!given.contains(required)) {
            return UsageError(std::string("setup needs ") + required);
        }
    }
    InstallLocations locations;
    for (const auto& [option, name, folder] :
         {std::tuple{"--program-dir", "ProgramDir", &locations.ProgramDir},
          std::tuple{"--data-dir", "DataDir", &locations.DataDir}}) {
        if (const HostResult named = FolderForViewer(name, given[option], *folder); !named.Ok()) {
            return Failed(named.Message);
        }
    }
    const HostResult result = WriteSettings(locations);
    if (result.Outcome == HostOutcome::InvalidFolder) {
        return UsageError(result.Message);
    }
    return result.Ok() ? Success : Failed(result.Message);
}

#ifdef _WIN32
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
#else
constexpr std::string_view NoSettingsText = "there is no settings file ";

bool SettingsExist() {
    return PathExists(SettingsPlace());
}
#endif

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
    if (!IsFolder(status.Locations.DataDir)) {
        Failed("the data folder " + status.Locations.DataDir + " does not exist");
        return std::nullopt;
    }
    return status.Locations.DataDir;
}

int Send(const std::string& dataDir, const ViewerRequest& request, const SendOptions& options) {
    const HostResult result = SendCommand(dataDir, request, options);
    return result.Ok() ? Success : Failed(result.Message);
}

int RunShow(const std::vector<std::string_view>& arguments) {
    GivenOptions given;
    if (auto error = ParseOptions("show", arguments,
                                  {{"--page", true},
                                   {"--lang", true},
                                   {"--anchor", true},
                                   {"--flags", true},
                                   {"--start", false},
                                   {"--no-wait", false},
                                   {"--timeout", true}},
                                  given)) {
        return UsageError(*error);
    }
    if (!given.contains("--page")) {
        return UsageError("show needs --page");
    }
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
        return UsageError(*error);
    }
    const std::optional<std::string> dataDir = ConfiguredDataFolder();
    if (!dataDir) {
        return Failure;
    }
    if (given.contains("--start")) {
        // One timeout for the whole call: starting the viewer, then having it take the command.
        const auto startedAt = std::chrono::steady_clock::now();
        const StartResult started = StartViewerIfNeeded(*dataDir, options.Timeout);
        if (!started.Result.Ok()) {
            return Failed(started.Result.Message);
        }
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - startedAt);
        options.Timeout = std::max(options.Timeout - spent, std::chrono::milliseconds(0));
    }
    return Send(*dataDir, request, options);
}

int RunClose(const std::vector<std::string_view>& arguments) {
    GivenOptions given;
    SendOptions options;
    if (auto error =
            ParseOptions("close", arguments, {{"--no-wait", false}, {"--timeout", true}}, given)) {
        return UsageError(*error);
    }
    if (auto error = ReadSendOptions(given, options)) {
        return UsageError(*error);
    }
    const std::optional<std::string> dataDir = ConfiguredDataFolder();
    return dataDir ? Send(*dataDir, CloseRequest{}, options) : Failure;
}

int RunStatus(const std::vector<std::string_view>& arguments) {
    GivenOptions given;
    if (auto error = ParseOptions("status", arguments, {}, given)) {
        return UsageError(*error);
    }
    const ViewerStatus status = ReadStatus();
    auto shown = [](const std::string& folder) { return folder.empty() ? "(not set)" : folder; };
    std::cout << SettingsPlaceLabel
              << (status.SettingsFile.empty() ? "(none: neither XDG_CONFIG_HOME nor HOME is set)"
                                              : status.SettingsFile)
              << "\n";
    std::cout << "ProgramDir: " << shown(status.Locations.ProgramDir) << "\n";
    std::cout << "DataDir: " << shown(status.Locations.DataDir) << "\n";
    if (status.Locations.DataDir.empty()) {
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
    return Success;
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

int main(int argc, char** argv) {
    const std::vector<std::string> texts = ArgumentTexts(argc, argv);
    const std::vector<std::string_view> arguments(texts.begin(), texts.end());
    if (arguments.empty()) {
        return UsageError("no command given");
    }
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        PrintUsage(std::cout);
        return Success;
    }
    const std::string_view command = arguments[0];
    const std::vector<std::string_view> rest(arguments.begin() + 1, arguments.end());
    if (command == "setup") {
        return RunSetup(rest);
    }
    if (command == "show") {
        return RunShow(rest);
    }
    if (command == "close") {
        return RunClose(rest);
    }
    if (command == "status") {
        return RunStatus(rest);
    }
    if (command == "check") {
        return RunCheck(rest);
    }
    if (command == "preview") {
        return RunPreview(rest);
    }
    return UsageError("unknown command '" + std::string(command) + "'");
}
