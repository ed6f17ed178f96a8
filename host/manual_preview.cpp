/*
 * Checks that a folder holds a manual, builds a throwaway installation around it, starts a viewer
 * on that and waits until the viewer ends or a signal comes. A program folder is used where it is,
 * while a bare folder of pages is linked or copied into the scratch folder under the layout of a
 * program folder. The private settings travel through this process's environment, which the viewer
 * inherits, so they are set before it starts. The signal handlers set one shared flag, which the
 * waiting loop polls. The scratch folder goes last, when Preview returns.
 */
#include "host/manual_preview.h"

#include "common/file_access.h"
#include "common/file_names.h"
#include "display/page_address.h"
#include "host/viewer_launch_platform.h"

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace sorvhelp::host {

namespace {

namespace fs = std::filesystem;

// Limits the start of the viewer and then, counted anew, the sending of the first page.
constexpr auto StartTimeout = std::chrono::seconds(20);
constexpr auto CloseTimeout = std::chrono::seconds(5);
constexpr auto PollInterval = std::chrono::milliseconds(100);

// The signal that ends the preview; 0 while none came.
std::atomic<int> Interrupted = 0;

#ifdef _WIN32
// Windows runs this handler on a thread of its own, hence the atomic flag. The 2 equals SIGINT, so
// PreviewEnd reports Ctrl+C by the same number on both platforms.
BOOL WINAPI OnConsoleEvent(DWORD) {
    // Ctrl+C or the console closing: ended as by Ctrl+C.
    Interrupted = 2;
    // TRUE marks Ctrl+C as handled. With FALSE the default handler would end the process before
    // the viewer is closed and the scratch folder removed.
    return TRUE;
}

void CatchInterrupts() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void EndProcess(pid_t pid) {
    // A process that has already gone gives a null handle, and nothing is done.
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

// The viewer reads its folders from these instead of the registry, which stays as it was.
void UsePrivateSettings(const fs::path&, const InstallLocations& locations, HostResult& result) {
    // This changes the preview's own environment, which the viewer inherits. On success result is
    // left untouched, so the caller must pass one that is already Ok.
    if (_putenv_s("SORVHELP_PROGRAM_DIR", locations.ProgramDir.c_str()) != 0 ||
        _putenv_s("SORVHELP_DATA_DIR", locations.DataDir.c_str()) != 0) {
        result = {HostOutcome::StartFailed, "cannot set the viewer's private settings"};
    }
}
#else
// A signal can interrupt any code, so the handler does no more than store a number; closing the
// viewer is left to Preview.
void OnSignal(int signal) {
    Interrupted = signal;
}

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

void EndProcess(pid_t pid) {
    // SIGKILL cannot be caught and gives the viewer no chance to tidy up, so Preview uses it only
    // after a close request and a wait.
    kill(pid, SIGKILL);
}

// The viewer started from here reads the settings file under a private configuration folder, and
// keeps whatever else the desktop's folders would hold in private folders too.
void UsePrivateSettings(const fs::path& scratch, const InstallLocations& locations,
                        HostResult& result) {
    for (const auto& [variable, folder] :
         {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
          std::pair{"XDG_DATA_HOME", "share"}}) {
        const fs::path place = scratch / folder;
        std::error_code error;
        fs::create_directory(place, error);
        setenv(variable, place.c_str(), 1);
    }
    // This must follow the loop: the settings file is found through XDG_CONFIG_HOME, and writing
    // it earlier would change the user's own settings.
    result = WriteSettings(locations);
}
#endif

// A new folder of the temporary folder, for this user alone, removed with all it holds at the end.
class ScratchFolder {
  public:
    // Path stays empty when no folder could be made, and the user of the class must check that. A
    // name already taken gives false without an error, so another number is tried, up to 16 times;
    // a real error, also one from finding the temporary folder, ends the loop at once.
    ScratchFolder() {
        std::random_device random;
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        for (int attempt = 0; attempt < 16 && !error; ++attempt) {
            fs::path candidate = base / ("sorvhelp-preview-" + std::to_string(random()));
            if (fs::create_directory(candidate, error)) {
                fs::permissions(candidate, fs::perms::owner_all, error);
                Path = std::move(candidate);
                return;
            }
        }
    }
    ~ScratchFolder() {
        std::error_code error;
        // remove_all removes a link, not what it points at.
        if (!Path.empty()) {
            fs::remove_all(Path, error);
        }
    }
    // A copy would share the path, and whichever object was destroyed first would remove the
    // folder under the other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path Path;
};

bool HoldsLanguage(const std::string& program, const LanguageProfile& profile) {
    return IsFolder(JoinPath(program, profile.InstalledFolder));
}

// Whether a folder of pages is French: by its name, else by its pages' names.
bool FrenchPages(const fs::path& folder) {
    // A path ending in a separator has an empty last part, so for manual/Aide/ the name comes from
    // the parent path and is still Aide.
    const std::string name = folder.filename().empty() ? folder.parent_path().filename().string()
                                                       : folder.filename().string();
    if (name == "Aide" || name == "Help") {
        return name == "Aide";
    }
    // Each name with a matching prefix adds 1. Three French names against two English make the
    // folder French; a tie, as in an empty folder, counts as English.
    int french = 0;
    int english = 0;
    for (const std::string& file : FolderNames(folder.string())) {
        french += file.starts_with(FrenchProfile.PageFilePrefix);
        english += file.starts_with(EnglishProfile.PageFilePrefix);
    }
    return french > english;
}

// Whether the folder holds a page of the profile's language: a numbered page or the glossary.
bool HoldsPages(const std::string& folder, const LanguageProfile& profile) {
    for (const std::string& name : FolderNames(folder)) {
        const std::string_view prefix = profile.PageFilePrefix;
        // The size test asks for at least one character between the prefix and .htm, so the digit
        // test cannot land on the extension. The cast is needed because isdigit is undefined for
        // negative char values.
        if (name == profile.GlossaryFile ||
            (name.starts_with(prefix) && name.ends_with(".htm") &&
             name.size() > prefix.size() + 4 &&
             std::isdigit(static_cast<unsigned char>(name[prefix.size()])))) {
            return true;
        }
    }
    return false;
}

// The contents page shown without flags when the folder has it, else its lowest page number.
int FirstPage(const std::string& program, const LanguageProfile& profile) {
    const std::string folder = JoinPath(program, profile.InstalledFolder);
    if (TargetExists(folder + std::string(profile.PageFilePrefix) +
                     ZeroPadded3(ContentsPageOfNoFlag) + ".htm")) {
        return ContentsPageOfNoFlag;
    }
    int first = 0;
    for (const std::string& name : FolderNames(folder)) {
        const std::string_view prefix = profile.PageFilePrefix;
        if (!name.starts_with(prefix) || !name.ends_with(".htm")) {
            continue;
        }
        // The 4 is the length of .htm. Five digits at most are accepted, so stoi sees no more than
        // 99999 and cannot overflow; 042 gives page 42.
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const int page = std::stoi(digits);
        // In first, 0 means that no page was found yet, so a page numbered 0 is passed over.
        if (page > 0 && (first == 0 || page < first)) {
            first = page;
        }
    }
    return first > 0 ? first : 3;
}

// The pages' folder placed where a program folder holds it: linked, or copied where links are
// not allowed (Windows without the right to make them).
HostResult PlacePages(const fs::path& pages, const fs::path& program,
                      const LanguageProfile& profile) {
    std::string under(profile.InstalledFolder);
    // InstalledFolder ends in a separator. With it, parent_path of DataFR/Aide/ would be
    // DataFR/Aide itself, and the folder would be created where the link has to go.
    under.pop_back();
    const fs::path place = program / fs::path(under).make_preferred();
    std::error_code error;
    fs::create_directories(place.parent_path(), error);
    // A relative link target would be resolved from the link's own folder, not from the working
    // directory, hence the absolute path.
    fs::create_directory_symlink(fs::absolute(pages), place, error);
    if (error) {
        error.clear();
        fs::copy(pages, place, fs::copy_options::recursive, error);
    }
    if (error) {
        return {HostOutcome::StartFailed,
                "cannot place " + pages.string() + " in the preview's folder: " + error.message()};
    }
    return {};
}

} // namespace

PreviewEnd Preview(const PreviewRequest& request) {
    if (!IsFolder(request.Folder)) {
        return {{HostOutcome::InvalidFolder,
                 request.Folder + (PathExists(request.Folder) ? " is a file, not a folder"
                                                              : " does not exist")}};
    }
    const bool programFolder = HoldsLanguage(request.Folder, FrenchProfile) ||
                               HoldsLanguage(request.Folder, EnglishProfile);
    if (!programFolder && !HoldsPages(request.Folder, FrenchProfile) &&
        !HoldsPages(request.Folder, EnglishProfile)) {
        return {{HostOutcome::InvalidFolder,
                 request.Folder + " is not a manual: it holds neither DataFR/Aide nor DataEN/Help, "
                                  "nor pages of either language"}};
    }
    // Each return below removes this folder through the destructor, whether the preview ran or was
    // refused.
    ScratchFolder scratch;
    if (scratch.Path.empty()) {
        return {{HostOutcome::StartFailed, "cannot make a temporary folder for the preview"}};
    }
    std::error_code error;
    std::string program = fs::absolute(request.Folder, error).string();
    bool french = request.French.value_or(false);
    if (HoldsLanguage(program, FrenchProfile) || HoldsLanguage(program, EnglishProfile)) {
        // A language asked for wins. Otherwise a folder with only DataFR/Aide gives French, and
        // one with both languages gives English.
        french = request.French.value_or(!HoldsLanguage(program, EnglishProfile));
    } else {
        french = request.French.value_or(FrenchPages(request.Folder));
        const fs::path placed = scratch.Path / "program";
        if (HostResult placedPages =
                PlacePages(request.Folder, placed, french ? FrenchProfile : EnglishProfile);
            !placedPages.Ok()) {
            return {placedPages};
        }
        program = placed.string();
    }
    const LanguageProfile& profile = french ? FrenchProfile : EnglishProfile;
    const std::string pages = JoinPath(program, profile.InstalledFolder);
    // The earlier test accepted pages of either language; this one asks for the chosen one. French
    // asked of a folder with only English pages is refused here.
    if (!HoldsPages(pages, profile)) {
        return {{HostOutcome::InvalidFolder, request.Folder + " holds no page in " +
                                                 (french ? "French" : "English") + " (such as " +
                                                 std::string(profile.PageFilePrefix) + "001.htm)"}};
    }
    // Without its probe the viewer would show the web site's pages in place of these.
    if (!ManualInstalled(profile, program)) {
        return {{HostOutcome::InvalidFolder,
                 request.Folder + " has no " + std::string(profile.PageFilePrefix) + "500.htm" +
                     ", the probe: without it the viewer shows the web site's pages instead of "
                     "these; add it"}};
    }
    const fs::path data = scratch.Path / "data";
    fs::create_directory(data, error);
    const InstallLocations locations{program, data.string()};
    HostResult result;
    UsePrivateSettings(scratch.Path, locations, result);
    if (!result.Ok()) {
        return {result};
    }
    // From here on Ctrl+C no longer ends the process at once, so a viewer that was started can
    // still be closed.
    CatchInterrupts();
    const StartResult started = StartViewerIfNeeded(locations.DataDir, StartTimeout);
    // A success without a process started is refused too, since the loops below watch and end the
    // preview's own process by its Pid.
    if (!started.Result.Ok() || !started.Started) {
        return {started.Result.Ok()
                    ? HostResult{HostOutcome::StartFailed, "the viewer did not start"}
                    : started.Result};
    }
    ShowPageRequest show;
    show.Language = french ? FrenchLanguageCode : EnglishLanguageCode;
    show.Page = request.Page.value_or(FirstPage(program, profile));
    show.Anchor = request.Anchor;
    SendOptions options;
    options.Timeout = StartTimeout;
    options.StartedViewer = started.Watch;
    result = SendCommand(locations.DataDir, show, options);
    if (result.Ok()) {
        std::cout << "Showing page " << show.Page << " of " << request.Folder
                  << "; close the window or press Ctrl+C to end the preview.\n"
                  << std::flush;
    }
    // When the page could not be shown the loop is skipped, and the viewer is closed straight
    // away.
    while (result.Ok() && !Interrupted && ProcessRunning(started.Pid)) {
        std::this_thread::sleep_for(PollInterval);
    }
    // A viewer whose window the user closed is already gone and needs nothing more. One still
    // running is asked to close; the answer is ignored because the process itself is watched next.
    if (ProcessRunning(started.Pid)) {
        SendOptions closing;
        closing.Timeout = CloseTimeout;
        SendCommand(locations.DataDir, CloseRequest{}, closing);
        // The five seconds count from the end of the send, so time spent sending does not shorten
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + CloseTimeout;
        while (ProcessRunning(started.Pid) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(PollInterval);
        }
        if (ProcessRunning(started.Pid)) {
            EndProcess(started.Pid);
        }
    }
    // The result is that of showing the page; trouble while closing does not change it.
    return {result, Interrupted};
}

// Follows the same language choice as Preview but places nothing and does not check that the
// chosen folder holds pages.
PagesFolder PagesFolderOf(const std::string& folder, std::optional<bool> french) {
    std::error_code error;
    const std::string program = fs::absolute(folder, error).string();
    if (HoldsLanguage(program, FrenchProfile) || HoldsLanguage(program, EnglishProfile)) {
        const bool chosen = french.value_or(!HoldsLanguage(program, EnglishProfile));
        return {JoinPath(program, (chosen ? FrenchProfile : EnglishProfile).InstalledFolder),
                chosen};
    }
    return {program, french.value_or(FrenchPages(program))};
}

} // namespace sorvhelp::host
