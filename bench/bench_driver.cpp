// Runs the viewer and the floor program in turns on the current X display and prints one table of
// their start-up, memory and idle figures, and of the viewer's command latencies. The floor runs
// twice a round: with the engine settings the viewer makes for itself, the one it is measured
// against, and with the engine's defaults. Every time is
// taken on this process's monotonic clock: at spawn, when the window manager maps the window,
// when the engine module and the pages' stylesheet are first opened, when a page's beacon reaches
// the loopback listener, when the command file is deleted.
#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double Now() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        Fail("cannot write " + path.string());
    }
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a command the careful way: a temporary file renamed into place.
void PutCommand(const fs::path& data, const std::string& command) {
    WriteText(data / "CmdHelp.tmp", command);
    fs::rename(data / "CmdHelp.tmp", data / "CmdHelp.dat");
}

struct Options {
    std::string Viewer;
    std::string Floor;
    std::string PageTemplate;
    int Runs = 5;
    int Commands = 50;
    std::vector<std::string> ViewerEnvironment;
};

// The pids of a process and all its descendants.
std::vector<pid_t> ProcessTree(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        const std::string stat = ReadText(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2) {
            parents[std::stoi(name)] = parent;
        }
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    return tree;
}

// The sum of one smaps_rollup field ("Pss:", "Private_Dirty:") over a tree, in megabytes. PSS
// moves as other programs on the machine map the same libraries; Private_Dirty is the tree's own.
double TreeMegabytes(const std::vector<pid_t>& tree, const std::string& field) {
    double kilobytes = 0;
    for (pid_t pid : tree) {
        std::istringstream rollup(ReadText("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        for (std::string line; std::getline(rollup, line);) {
            if (line.rfind(field, 0) == 0) {
                kilobytes += std::stod(line.substr(field.size()));
            }
        }
    }
    return kilobytes / 1024;
}

// CPU time used so far by the processes of a tree, in milliseconds, at nanosecond resolution.
double TreeCpuMilliseconds(const std::vector<pid_t>& tree) {
    double total = 0;
    for (pid_t pid : tree) {
        clockid_t clock;
        timespec used{};
        if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &used) == 0) {
            total += used.tv_sec * 1e3 + used.tv_nsec / 1e6;
        }
    }
    return total;
}

bool Alive(pid_t pid) {
    return kill(pid, 0) == 0;
}

// Everything that can happen while a program runs, gathered by one poll loop.
class Observer {
  public:
    Observer() {
        Display = XOpenDisplay(nullptr);
        if (Display == nullptr) {
            Fail("cannot open the X display");
        }
        XSelectInput(Display, DefaultRootWindow(Display), SubstructureNotifyMask);
        XFlush(Display);

        Listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&address), length) < 0 ||
            listen(Listener, 64) < 0 ||
            getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
            Fail("cannot listen on loopback");
        }
        Port = ntohs(address.sin_port);

        Folder = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }

    // Starts a run: forgets what earlier runs saw, watches the run's data folder and notes when
    // each of the given files is first opened, by any process.
    void Begin(const fs::path& data, const std::vector<fs::path>& watched) {
        MappedAt.reset();
        CommandGoneAt.reset();
        Beacons.clear();
        OpenedAt.clear();
        for (const auto& [watch, path] : OpenWatches) {
            inotify_rm_watch(Folder, watch);
        }
        OpenWatches.clear();
        if (Watch >= 0) {
            inotify_rm_watch(Folder, Watch);
        }
        Watch = inotify_add_watch(Folder, data.c_str(), IN_DELETE | IN_MOVED_FROM);
        for (const fs::path& path : watched) {
            const int watch = inotify_add_watch(Folder, path.c_str(), IN_OPEN);
            if (watch >= 0) {
                OpenWatches[watch] = path;
            }
        }
        Drain(0);
    }

    // Handles events until done() or until timeout passes; says whether done() became true.
    bool Until(const std::function<bool()>& done, double timeout) {
        const double deadline = Now() + timeout;
        while (!done()) {
            const double left = deadline - Now();
            if (left <= 0) {
                return false;
            }
            Drain(static_cast<int>(std::min(left, 50.0)) + 1);
        }
        return true;
    }

    void Wait(double milliseconds) {
        Until([] { return false; }, milliseconds);
    }

    int Port = 0;
    std::optional<double> MappedAt;
    std::optional<double> CommandGoneAt;
    std::map<int, double> Beacons;
    std::map<fs::path, double> OpenedAt;

  private:
    void Drain(int timeout) {
        std::vector<pollfd> fds{
            {ConnectionNumber(Display), POLLIN, 0}, {Listener, POLLIN, 0}, {Folder, POLLIN, 0}};
        for (const auto& [fd, text] : Connections) {
            fds.push_back({fd, POLLIN, 0});
        }
        if (XPending(Display) == 0) {
            poll(fds.data(), fds.size(), timeout);
        }
        const double now = Now();
        while (XPending(Display) > 0) {
            XEvent event;
            XNextEvent(Display, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(Display) &&
                !event.xmap.override_redirect && !MappedAt) {
                MappedAt = now;
            }
        }
        for (int fd;
             (fd = accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            Connections[fd];
        }
        for (std::size_t i = 3; i < fds.size(); ++i) {
            if (fds[i].revents != 0) {
                Read(fds[i].fd, now);
            }
        }
        alignas(inotify_event) char buffer[4096];
        for (ssize_t count; (count = read(Folder, buffer, sizeof buffer)) > 0;) {
            for (ssize_t offset = 0; offset < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0 && std::strcmp(event->name, "CmdHelp.dat") == 0 &&
                    !CommandGoneAt) {
                    CommandGoneAt = now;
                }
                if (const auto path = OpenWatches.find(event->wd); path != OpenWatches.end()) {
                    OpenedAt.try_emplace(path->second, now);
                }
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // A request line "GET /beacon/N ..." records page N; every request gets 204 and a close.
    void Read(int fd, double now) {
        char chunk[2048];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        std::string& text = Connections[fd];
        if (count > 0) {
            text.append(chunk, static_cast<std::size_t>(count));
        }
        if (text.find("\r\n") == std::string::npos && count > 0) {
            return;
        }
        int page = 0;
        if (std::sscanf(text.c_str(), "GET /beacon/%d", &page) == 1 && !Beacons.contains(page)) {
            Beacons[page] = now;
        }
        const char reply[] = "HTTP/1.1 204 No Content\r\nCache-Control: no-store\r\n"
                             "Connection: close\r\nContent-Length: 0\r\n\r\n";
        (void)!write(fd, reply, sizeof reply - 1);
        close(fd);
        Connections.erase(fd);
    }

    ::Display* Display = nullptr;
    int Listener = -1;
    int Folder = -1;
    int Watch = -1;
    std::map<int, fs::path> OpenWatches;
    std::map<int, std::string> Connections;
};

struct RunFigures {
    double Mapped = 0;
    double EngineOpened = 0;
    double StylesheetOpened = 0;
    double FirstPage = 0;
    double Pss = 0;
    double PrivateDirty = 0;
    double SettlingCpu = 0;
    double IdleCpu = 0;
};

class Bench {
  public:
    explicit Bench(const Options& options) : Settings(options), Random(20261218) {
        char pattern[] = "/tmp/sorvhelp-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            Fail("cannot make a temporary folder");
        }
        Root = pattern;
        WritePages();
    }

    ~Bench() {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }

    RunFigures RunViewer(int commands) {
        const fs::path run = NewRunFolder();
        PutCommand(run / "data", "1 2 1 0 0");
        Watcher.Begin(run / "data", {EngineModule(), Stylesheet()});
        std::vector<std::string> environment = Environment(run);
        environment.insert(environment.end(), Settings.ViewerEnvironment.begin(),
                           Settings.ViewerEnvironment.end());
        const double start = Now();
        const pid_t viewer = Spawn({Settings.Viewer}, environment, run);
        RunFigures figures = Measure(viewer, start);
        for (int i = 0; i < commands; ++i) {
            SendTimedCommand(run / "data");
        }
        Watcher.CommandGoneAt.reset();
        PutCommand(run / "data", "2");
        End(viewer, false);
        return figures;
    }

    // The floor, with settings added to its environment.
    RunFigures RunFloor(const std::vector<std::string>& settings) {
        const fs::path run = NewRunFolder();
        Watcher.Begin(run / "data", {Stylesheet()});
        std::vector<std::string> environment = Environment(run);
        environment.insert(environment.end(), settings.begin(), settings.end());
        const double start = Now();
        const pid_t floor = Spawn(
            {Settings.Floor, "file://" + Page(1).string(), (run / "data" / "CmdHelp.dat").string()},
            environment, run);
        RunFigures figures = Measure(floor, start);
        End(floor, true);
        return figures;
    }

    std::vector<double> CommandToPage;
    std::vector<double> CommandToGone;
    int Missed = 0;

  private:
    // The viewer loads its engine from the module next to it once its window is drawn; the floor
    // has its engine's libraries loaded at exec.
    fs::path EngineModule() const {
        return fs::path(Settings.Viewer).parent_path() / "sorvhelp-engine.so";
    }

    // The viewer opens a page itself, to check that it is a file; only the engine opens the
    // stylesheet, once it has the page.
    fs::path Stylesheet() const { return Root / "program" / "DataEN" / "Help" / "help.css"; }

    fs::path Page(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "EN%03d.htm", number);
        return Root / "program" / "DataEN" / "Help" / name;
    }

    // The pages are one page of the manual with a beacon at its end, one copy per page number.
    void WritePages() {
        const fs::path help = Root / "program" / "DataEN" / "Help";
        fs::create_directories(help);
        const fs::path templatePath(Settings.PageTemplate);
        const std::string text = ReadText(templatePath);
        const std::size_t end = text.rfind("</body>");
        if (text.empty() || end == std::string::npos) {
            Fail("no page template at " + Settings.PageTemplate);
        }
        fs::copy_file(templatePath.parent_path() / "help.css", Stylesheet());
        WriteText(help / "EN500.htm", text);
        for (int number = 1; number <= Settings.Commands + 1; ++number) {
            const std::string beacon =
                "<img src=\"http://127.0.0.1:" + std::to_string(Watcher.Port) + "/beacon/" +
                std::to_string(number) + "\" width=\"1\" height=\"1\">\n";
            WriteText(Page(number), text.substr(0, end) + beacon + text.substr(end));
        }
    }

    fs::path NewRunFolder() {
        const fs::path run = Root / ("run" + std::to_string(++RunCount));
        fs::create_directories(run / "config" / "MORVELA");
        fs::create_directories(run / "data");
        WriteText(run / "config" / "MORVELA" / "Sorvanta 3.4.conf",
                  "ProgramDir=" + (Root / "program").string() +
                      "\nDataDir=" + (run / "data").string() + "\n");
        return run;
    }

    // The caller's environment without the engine and backend settings the viewer would
    // otherwise inherit, and with folders of the run's own for settings and caches.
    std::vector<std::string> Environment(const fs::path& run) const {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("WEBKIT_", 0) != 0 && text.rfind("GDK_BACKEND=", 0) != 0 &&
                text.rfind("XDG_", 0) != 0) {
                environment.push_back(text);
            }
        }
        environment.push_back("XDG_CONFIG_HOME=" + (run / "config").string());
        environment.push_back("XDG_CACHE_HOME=" + (run / "cache").string());
        environment.push_back("XDG_DATA_HOME=" + (run / "share").string());
        return environment;
    }

    pid_t Spawn(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const fs::path& run) {
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string log = (run / "output.log").string();
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid = -1;
        const int error = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (error != 0) {
            Fail("cannot start " + arguments[0] + ": " + std::strerror(error));
        }
        return pid;
    }

    RunFigures Measure(pid_t program, double start) {
        RunFigures figures;
        if (!Watcher.Until([&] { return Watcher.MappedAt && Watcher.Beacons.contains(1); },
                           30'000)) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
            Fail("no window or no first page within 30 s");
        }
        figures.Mapped = *Watcher.MappedAt - start;
        figures.FirstPage = Watcher.Beacons[1] - start;
        const auto openedSinceStart = [&](const fs::path& path) {
            const auto opened = Watcher.OpenedAt.find(path);
            return opened != Watcher.OpenedAt.end() ? opened->second - start : 0.0;
        };
        // Read once the page is in: the engine may open the stylesheet after the beacon's request.
        Watcher.Wait(2'000);
        figures.EngineOpened = openedSinceStart(EngineModule());
        figures.StylesheetOpened = openedSinceStart(Stylesheet());
        const std::vector<pid_t> tree = ProcessTree(program);
        figures.Pss = TreeMegabytes(tree, "Pss:");
        figures.PrivateDirty = TreeMegabytes(tree, "Private_Dirty:");
        // The engine's overlay scrollbars are shown with the first page and fade out over the next
        // seconds, redrawing the view all along; idle is measured once they are gone, as a reader
        // who leaves the window open sees it.
        const double before = TreeCpuMilliseconds(tree);
        Watcher.Wait(10'000);
        const double settled = TreeCpuMilliseconds(tree);
        figures.SettlingCpu = settled - before;
        Watcher.Wait(10'000);
        figures.IdleCpu = TreeCpuMilliseconds(tree) - settled;
        return figures;
    }

    // One show-page command at a random moment, timed until its page asks for its beacon and
    // until the command file is gone.
    void SendTimedCommand(const fs::path& data) {
        Watcher.Wait(std::uniform_real_distribution<double>(150, 400)(Random));
        Watcher.Until([&] { return !fs::exists(data / "CmdHelp.dat"); }, 5'000);
        const int page = ++CommandPage;
        Watcher.CommandGoneAt.reset();
        PutCommand(data, "1 2 " + std::to_string(page) + " 0 0");
        const double sent = Now();
        const bool arrived = Watcher.Until(
            [&] { return Watcher.Beacons.contains(page) && Watcher.CommandGoneAt; }, 3'000);
        if (Watcher.Beacons.contains(page)) {
            CommandToPage.push_back(Watcher.Beacons[page] - sent);
        }
        if (Watcher.CommandGoneAt) {
            CommandToGone.push_back(*Watcher.CommandGoneAt - sent);
        }
        Missed += arrived ? 0 : 1;
    }

    // Ends a program (a close command already written, or a signal) and waits for its whole tree.
    void End(pid_t program, bool signal) {
        const std::vector<pid_t> tree = ProcessTree(program);
        if (signal) {
            kill(program, SIGTERM);
        }
        int status = 0;
        if (!Watcher.Until([&] { return waitpid(program, &status, WNOHANG) == program; }, 10'000)) {
            kill(program, SIGKILL);
            waitpid(program, &status, 0);
        }
        const auto anyAlive = [&] { return std::any_of(tree.begin() + 1, tree.end(), Alive); };
        if (!Watcher.Until([&] { return !anyAlive(); }, 5'000)) {
            for (auto pid = tree.begin() + 1; pid != tree.end(); ++pid) {
                kill(*pid, SIGKILL);
            }
        }
    }

    Options Settings;
    Observer Watcher;
    std::mt19937 Random;
    fs::path Root;
    int RunCount = 0;
    int CommandPage = 1;
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string LoadAverage() {
    std::string text = ReadText("/proc/loadavg");
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

// The engine settings the viewer makes for itself: before the toolkit starts (shell/main.cpp),
// and its web view's memory-only context (engine/browser_engine_webkit.cpp), a switch of the
// floor's.
const std::vector<std::string> ViewerEngineSettings{
    "GDK_BACKEND=x11", "WEBKIT_DISABLE_DMABUF_RENDERER=1", "BENCH_FLOOR_MEMORY_ONLY=1"};

// One row: the viewer, the floor with the viewer's settings and its ratio with its target, and
// the floor with the engine's defaults and its ratio.
void PrintRow(const char* name, const std::vector<double>& viewer, const std::vector<double>& floor,
              const char* target, const std::vector<double>& defaults) {
    const auto [viewerMin, viewerMax] = std::minmax_element(viewer.begin(), viewer.end());
    const auto [floorMin, floorMax] = std::minmax_element(floor.begin(), floor.end());
    const auto [defaultsMin, defaultsMax] = std::minmax_element(defaults.begin(), defaults.end());
    std::printf("%-32s %8.1f %8.1f %8.1f   %8.1f %8.1f %8.1f   %6.2fx %-9s  %8.1f %8.1f %8.1f   "
                "%6.2fx\n",
                name, *viewerMin, Median(viewer), *viewerMax, *floorMin, Median(floor), *floorMax,
                Median(viewer) / Median(floor), target, *defaultsMin, Median(defaults),
                *defaultsMax, Median(viewer) / Median(defaults));
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--viewer") {
            options.Viewer = value;
        } else if (name == "--floor") {
            options.Floor = value;
        } else if (name == "--page") {
            options.PageTemplate = value;
        } else if (name == "--runs") {
            options.Runs = std::max(1, std::stoi(value));
        } else if (name == "--commands") {
            options.Commands = std::max(1, std::stoi(value));
        } else if (name == "--viewer-env") {
            options.ViewerEnvironment.push_back(value);
        } else {
            Fail("unknown option " + name);
        }
    }
    if (options.Viewer.empty() || options.Floor.empty() || options.PageTemplate.empty()) {
        Fail("usage: bench_driver --viewer PATH --floor PATH --page TEMPLATE.htm [--runs N] "
             "[--commands N] [--viewer-env NAME=VALUE]...");
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        Bench bench(options);
        const std::string loadBefore = LoadAverage();
        // One round first, not counted, so that every program starts with warm file caches.
        bench.RunViewer(0);
        bench.RunFloor(ViewerEngineSettings);
        bench.RunFloor({});
        std::vector<RunFigures> viewer;
        std::vector<RunFigures> floor;
        std::vector<RunFigures> defaults;
        for (int run = 0; run < options.Runs; ++run) {
            const int commands =
                options.Commands * (run + 1) / options.Runs - options.Commands * run / options.Runs;
            viewer.push_back(bench.RunViewer(commands));
            floor.push_back(bench.RunFloor(ViewerEngineSettings));
            defaults.push_back(bench.RunFloor({}));
            std::fprintf(stderr, "run %d of %d done\n", run + 1, options.Runs);
        }
        const auto column = [](const std::vector<RunFigures>& runs, double RunFigures::*field) {
            std::vector<double> values;
            for (const auto& figures : runs) {
                values.push_back(figures.*field);
            }
            return values;
        };
        std::printf("%d runs each, the viewer and the two floors in turns; load average %s before, "
                    "%s after\n",
                    options.Runs, loadBefore.c_str(), LoadAverage().c_str());
        std::printf("%-32s %26s   %26s   %-16s  %26s\n", "", "viewer", "floor, viewer's settings",
                    "ratio   target", "floor, engine's defaults");
        std::printf("%-32s %26s   %26s   %16s  %26s   %7s\n", "", "min / median / max",
                    "min / median / max", "", "min / median / max", "ratio");
        const auto row = [&](const char* name, double RunFigures::*field, const char* target) {
            PrintRow(name, column(viewer, field), column(floor, field), target,
                     column(defaults, field));
        };
        row("exec to mapped window (ms)", &RunFigures::Mapped, "<= 0.50x");
        const std::vector<double> engineOpened = column(viewer, &RunFigures::EngineOpened);
        const auto [engineMin, engineMax] =
            std::minmax_element(engineOpened.begin(), engineOpened.end());
        std::printf("%-32s %8.1f %8.1f %8.1f   %26s\n", "  engine module opened (ms)", *engineMin,
                    Median(engineOpened), *engineMax, "(its libraries at exec)");
        row("  page's stylesheet opened (ms)", &RunFigures::StylesheetOpened, "");
        row("exec to first page request (ms)", &RunFigures::FirstPage, "<= 1.10x");
        row("PSS of the process tree (MB)", &RunFigures::Pss, "");
        row("Private_Dirty of the tree (MB)", &RunFigures::PrivateDirty, "<= 1.05x");
        row("CPU 2-12 s after the page (ms)", &RunFigures::SettlingCpu, "");
        row("CPU idle, 12-22 s after it (ms)", &RunFigures::IdleCpu, "<= 1.10x");
        std::printf("%-32s %26s\n", "", "p50 / p90 / max");
        const auto latency = [](const char* name, const std::vector<double>& values,
                                const char* target) {
            std::printf("%-32s %8.1f %8.1f %8.1f   (%zu taken)  %s\n", name,
                        Percentile(values, 0.5), Percentile(values, 0.9),
                        values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()),
                        values.size(), target);
        };
        latency("command to page request (ms)", bench.CommandToPage, "p50 <= 15, max <= 30");
        latency("command to file gone (ms)", bench.CommandToGone, "p50 <= 10");
        std::printf("commands sent %d, missed %d (target: none missed)\n", options.Commands,
                    bench.Missed);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_driver: %s\n", error.what());
        return 1;
    }
}
