/*
 * Sets up folders for a viewer, starts it on a virtual display, sends it commands and reads back
 * what it shows. HostFolders makes the config, program and data folders and passes commands as
 * files in the data folder. Viewer starts its process at the end of its constructor, so settings
 * and manual have to be in place before one is built. Its state is then read from X windows, from
 * the page list on its inspector port and from a screen reader on its session bus. WaitForUrl and
 * WaitForCaptions return the last value seen, so a failed comparison shows it.
 */
#include "viewer_session.h"

#include "common/process_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace e2e {

DisplayOptions Screen(int width, int height) {
    DisplayOptions options;
    options.Width = width;
    options.Height = height;
    return options;
}

int PortOf(const std::string& siteRoot) {
    return std::atoi(siteRoot.substr(siteRoot.rfind(':') + 1).c_str());
}

HostFolders::HostFolders()
    : Config(Root.MakeDir("config")), Program(Root.MakeDir("program")), Data(Root.MakeDir("data")) {
    WriteSettings(Program.string(), Data.string());
}

// A value that is not given leaves its line out altogether, while an empty string still writes the
// key with nothing after it.
void HostFolders::WriteSettings(const std::optional<std::string>& programDir,
                                const std::optional<std::string>& dataDir) const {
    std::string text;
    if (programDir) {
        text += "ProgramDir=" + *programDir + "\n";
    }
    if (dataDir) {
        text += "DataDir=" + *dataDir + "\n";
    }
    std::filesystem::create_directories(Config / "MORVELA");
    WriteFile(Config / "MORVELA" / "Sorvanta 3.4.conf", text);
}

// The copy does not overwrite, so installing twice into the same folder throws.
void HostFolders::InstallManual(const std::filesystem::path& programDir) {
    std::filesystem::create_directories(programDir);
    for (const char* language : {"DataFR", "DataEN"}) {
        std::filesystem::copy(SampleManual / language, programDir / language,
                              std::filesystem::copy_options::recursive);
    }
}

// Unlike Send, this does not wait for the command to be taken, so a test can leave one pending.
void HostFolders::Put(const std::string& command) const {
    WriteFile(DataFile("CmdHelp.dat"), command);
}

// The whole content has to match. A file that cannot be read has no value, which differs from
// empty text, so waiting for "" waits for an empty file to exist.
bool HostFolders::WaitForDataFile(const std::string& name, const std::string& text,
                                  Milliseconds timeout) const {
    return WaitUntil([&] { return ReadFile(DataFile(name)) == std::optional<std::string>(text); },
                     timeout);
}

// The command is written under another name and renamed, so the viewer cannot find it half
// written; the rename replaces a command still pending. True means that the file has gone from the
// folder, not that the command has had its effect.
bool HostFolders::Send(const std::string& command, Milliseconds timeout) const {
    const std::filesystem::path pending = DataFile(".CmdHelp.dat.new");
    WriteFile(pending, command);
    std::filesystem::rename(pending, DataFile("CmdHelp.dat"));
    return WaitUntil([this] { return !std::filesystem::exists(DataFile("CmdHelp.dat")); }, timeout);
}

Viewer::Viewer(VirtualDisplay& display, const HostFolders& host, const ViewerOptions& options)
    : Display(display), InspectorPort(FreeTcpPort()), Bus({options.Uid, options.Gid}) {
    ProcessOptions process;
    // The words of RunUnder come first, so that a wrapping command gets the program and its
    // arguments as its own arguments.
    process.Argv = options.RunUnder;
    const std::filesystem::path program = options.Program.value_or(ViewerProgram);
    // Another user may have no access to the build folder, so the program then runs from a copy in
    // Scratch, with the files it loads in the same places relative to it.
    if (options.Uid) {
        // The engine module the program loads from beside it goes along, when there is one.
        const std::filesystem::path module = program.parent_path() / EngineModule.filename();
        process.Argv.push_back(
            CopyForAnyUser({program, std::filesystem::exists(module) ? module : ""},
                           Scratch.Root() / "bin")
                .string());
        // And the page guard the module loads from its folder beside it.
        const std::filesystem::path guard =
            program.parent_path() / "web-extension" / "sorvhelp-page-guard.so";
        if (std::filesystem::exists(guard)) {
            CopyForAnyUser({guard}, Scratch.Root() / "bin" / "web-extension");
        }
    } else {
        process.Argv.push_back(program.string());
    }
    process.Argv.insert(process.Argv.end(), options.Arguments.begin(), options.Arguments.end());
    process.Environment = display.Environment();
    for (const auto& [name, value] : Bus.Environment()) {
        process.Environment[name] = value;
    }
    // GTK leaves its accessibility bridge off when this is set, and the screen reader would then
    // find no controls.
    process.UnsetEnvironment = {"NO_AT_BRIDGE"};
    process.Environment["XDG_CONFIG_HOME"] = options.ConfigHome.value_or(host.Config).string();
    process.Environment["XDG_CACHE_HOME"] = (Scratch.Root() / "cache").string();
    process.Environment["XDG_DATA_HOME"] = (Scratch.Root() / "share").string();
    process.Environment["WEBKIT_INSPECTOR_HTTP_SERVER"] =
        "127.0.0.1:" + std::to_string(InspectorPort);
    // The test's own values come after those above and replace them, as when a test points
    // DBUS_SESSION_BUS_ADDRESS at a socket that is gone.
    for (const auto& [name, value] : options.Environment) {
        process.Environment[name] = value;
    }
    process.UnsetEnvironment.insert(process.UnsetEnvironment.end(), options.Unset.begin(),
                                    options.Unset.end());
    process.Home = options.Home.value_or(Scratch.Root());
    process.WorkingDirectory = options.WorkingDirectory.value_or(Scratch.Root());
    process.OutputFile = options.OutputFile.value_or(std::filesystem::path());
    process.Uid = options.Uid;
    process.Gid = options.Gid;
    // This comes after the copies are made and before the process starts, so that the other user
    // owns all that is in Scratch by then.
    if (options.Uid) {
        Scratch.ChownTree(*options.Uid, options.Gid.value_or(0));
    }
    Program = Process(process);
}

// A missing window records a failure but does not end the test; the caller gets 0 and has to
// assert on it before using the id.
WindowId Viewer::Window() {
    const std::optional<WindowId> window =
        Display.X().WaitForWindowOfPid("SorvHelp", Program.Pid(), 15s);
    EXPECT_TRUE(window) << "the viewer's window did not appear";
    return window.value_or(0);
}

// Only the first listed page is compared. The result is empty when the last poll found no page.
std::string Viewer::WaitForUrl(const std::string& expected, Milliseconds timeout) {
    std::string last;
    WaitUntil(
        [&] {
            const std::vector<std::string> urls = Urls();
            last = urls.empty() ? "" : urls.front();
            return last == expected;
        },
        timeout, 100ms);
    return last;
}

// An inspector that does not answer counts as one with no pages, so a wait begun before it listens
// just polls again.
std::vector<std::string> Viewer::Urls() {
    return InspectorUrls(InspectorPort).value_or(std::vector<std::string>{});
}

// Events queue from here on, so build this before the action to be observed. Creation is not
// watched: a new file shows up once its writer closes it or it is moved in.
FolderEvents::FolderEvents(const std::filesystem::path& folder)
    : Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (Fd < 0 ||
        inotify_add_watch(Fd, folder.c_str(), IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        throw std::runtime_error("cannot watch " + folder.string());
    }
}

FolderEvents::~FolderEvents() {
    close(Fd);
}

// The settle time is a quiet period that starts again after each batch, not a limit on the whole
// call. The result holds everything seen since construction, not just what is new.
std::vector<std::string> FolderEvents::Collect(Milliseconds settle) {
    pollfd ready{Fd, POLLIN, 0};
    while (poll(&ready, 1, static_cast<int>(settle.count())) > 0) {
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = read(Fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = event->len > 0 ? event->name : "";
            const char* kind = (event->mask & IN_DELETE)     ? "DELETE "
                               : (event->mask & IN_MOVED_TO) ? "MOVED_TO "
                                                             : "CLOSE_WRITE ";
            Seen.push_back(kind + name);
            // Records vary in length: the 16-byte header is followed by len bytes of name, padded
            // with zeros. "CmdHelp.dat" takes 16 of them, so the next record starts 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return Seen;
}

RemoveOnExit::~RemoveOnExit() {
    for (const std::filesystem::path& path : Paths) {
        // The error is swallowed because a path may be gone already and a destructor must not
        // throw.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

std::vector<std::string> Viewer::Titles() {
    std::vector<std::string> titles;
    const std::optional<HttpResponse> page = HttpGet(InspectorPort, "/");
    if (!page) {
        return titles;
    }
    static constexpr std::string_view Marker = "class=\"targetname\">";
    for (std::size_t at = page->Body.find(Marker); at != std::string::npos;
         at = page->Body.find(Marker, at)) {
        // Moving past the marker gives the start of the title and also keeps the next search from
        // finding the same marker again.
        at += Marker.size();
        titles.push_back(DecodeHtmlEntities(page->Body.substr(at, page->Body.find('<', at) - at)));
    }
    return titles;
}

// The reader is made on first use and then kept, so later calls share it.
ScreenReader& Viewer::Reader() {
    if (!OpenReader) {
        OpenReader = std::make_unique<ScreenReader>(Bus, Program.Pid());
    }
    return *OpenReader;
}

// The main window is found under the same name, so it is excluded by its id. The result is empty
// if no other window has the caption in time.
std::optional<WindowId> Viewer::WaitForDialog(WindowId main, const std::string& caption,
                                              Milliseconds timeout) {
    std::optional<WindowId> dialog;
    WaitUntil(
        [&] {
            for (WindowId window : Display.X().FindWindows("SorvHelp")) {
                if (window != main && Display.X().Caption(window) == caption) {
                    dialog = window;
                }
            }
            return dialog.has_value();
        },
        timeout);
    return dialog;
}

std::vector<std::string> Viewer::Captions() {
    std::vector<AccessibleControl> buttons = Reader().Controls("push button");
    // Orders the buttons from left to right as on the screen; those with the same left edge keep
    // the reader's order.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const AccessibleControl& a, const AccessibleControl& b) {
                         return a.Extents.Left < b.Extents.Left;
                     });
    std::vector<std::string> captions;
    for (const AccessibleControl& button : buttons) {
        captions.push_back(button.Name);
    }
    return captions;
}

std::vector<std::string> Viewer::ShownTexts() {
    std::vector<std::string> texts;
    for (const AccessibleControl& control : Reader().Controls({"label", "push button"})) {
        texts.push_back(control.Name);
    }
    return texts;
}

std::vector<std::string> Viewer::WaitForCaptions(const std::vector<std::string>& expected,
                                                 Milliseconds timeout) {
    std::vector<std::string> last;
    WaitUntil(
        [&] {
            last = Captions();
            return last == expected;
        },
        timeout, 100ms);
    return last;
}

void Viewer::Click(const std::string& caption) {
    EXPECT_TRUE(Reader().DoAction("push button", caption)) << "no button \"" << caption << "\"";
}

// Searches up to four generations below the viewer, level by level. Processes with other names are
// searched too, so an engine process started through a helper is still found. The name is matched
// as a prefix, and the viewer itself is not in the result.
std::vector<pid_t> EngineProcesses(pid_t viewer, const std::string& name) {
    std::vector<pid_t> found;
    std::vector<pid_t> generation{viewer};
    for (int depth = 0; depth < 4 && !generation.empty(); ++depth) {
        std::vector<pid_t> next;
        for (pid_t pid : generation) {
            const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
            std::error_code ignored;
            // The kernel lists children by the thread that started them, so every thread has to be
            // asked, not just the main one.
            for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
                std::ifstream children(task.path() / "children");
                for (pid_t child = 0; children >> child;) {
                    next.push_back(child);
                }
            }
        }
        for (pid_t pid : next) {
            const std::optional<ProcessStatus> status = ReadProcessStatus(pid);
            if (status && status->State != 'Z' && status->Name.starts_with(name)) {
                found.push_back(pid);
            }
        }
        generation = std::move(next);
    }
    return found;
}

std::vector<pid_t> PageProcesses(pid_t viewer) {
    return EngineProcesses(viewer, PageProcessName);
}

// A zombie counts as gone: it has ended and only waits for its parent to reap it.
bool Gone(pid_t pid) {
    const std::optional<ProcessStatus> status = ReadProcessStatus(pid);
    return !status || status->State == 'Z';
}

long ResidentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The kernel gives the figure in kB: "VmRSS:  204800 kB" becomes 200. A process that
            // has ended has no such line and gives 0.
            return std::stol(line.substr(6)) / 1024;
        }
    }
    return 0;
}

std::string ReadTitle(const std::filesystem::path& page) {
    const std::string text = ReadFile(page).value_or("");
    const std::size_t start = text.find("<title>");
    if (start == std::string::npos) {
        return {};
    }
    // 7 is the length of "<title>": in "<title>Help</title>" the end tag is at 11, and 11 - 0 - 7
    // leaves the 4 letters of "Help". Entities stay undecoded, unlike in Titles.
    return text.substr(start + 7, text.find("</title>") - start - 7);
}

std::string FileUrl(const std::filesystem::path& page, const std::string& anchor) {
    return LocalScheme + "//" + page.string() + anchor;
}

std::filesystem::path InstalledPage(const std::filesystem::path& program, bool french, int page) {
    std::string number = std::to_string(page);
    // Pads to three digits, so 4 becomes "004". The size check keeps the unsigned subtraction from
    // wrapping for numbers of four digits or more.
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
    // The += joins the number to the file name, giving EN004.htm; a slash would make EN a folder.
    return program / (french ? "DataFR/Aide/FR" : "DataEN/Help/EN") += number + ".htm";
}

// Page 4 in English is sent as "1 2 4 0 0". Failures are only recorded, so the URL is returned
// even if the page never showed.
std::string Viewer::Show(const HostFolders& host, int page, bool french) {
    EXPECT_TRUE(host.Send((french ? "1 1 " : "1 2 ") + std::to_string(page) + " 0 0"));
    const std::string url = FileUrl(InstalledPage(host.Program, french, page));
    EXPECT_EQ(WaitForUrl(url, 10s), url);
    return url;
}

// The keys go to whichever window has the focus. Nothing reports that they were handled, so the
// pause gives the viewer time.
void Viewer::Press(const std::string& keys) {
    RunXdotool(Display, {"key", "--clearmodifiers", keys});
    usleep(150'000);
}

void Viewer::Type(const std::string& text) {
    RunXdotool(Display, {"type", "--delay", "30", text});
    usleep(300'000);
}

void RunXdotool(const VirtualDisplay& display, const std::vector<std::string>& arguments) {
    ProcessOptions options;
    options.Argv = {"xdotool"};
    options.Argv.insert(options.Argv.end(), arguments.begin(), arguments.end());
    options.Environment["DISPLAY"] = display.Name();
    // A fatal failure here leaves only this function; the caller carries on.
    ASSERT_EQ(RunToEnd(options, 5s), (ExitStatus{0, 0}));
}

} // namespace e2e
