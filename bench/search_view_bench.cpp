// From Enter in the find bar to the results page drawn, in the real viewer on the sample manual:
// the viewer shows an English page, the find bar holds a word the page lacks, and Enter (a key
// sent through XTEST) searches every page; the page counts as drawn once the view's pixels show
// the colour that marks the matched words of the results page. Back returns to the page before the
// next round. The first round is the first search. Run by scripts/bench.sh --search, on its
// display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The results page's mark colour, #ffe680.
constexpr unsigned long MarkRed = 0xFF, MarkGreen = 0xE6, MarkBlue = 0x80;

// Searches depth first, the window itself before its children, for a title that equals name
// exactly. Returns 0 when neither the window nor anything below it matches, which callers take as
// not there yet.
Window FindNamed(Display* display, Window window, const char* name) {
    char* title = nullptr;
    if (XFetchName(display, window, &title) && title != nullptr) {
        const bool same = std::strcmp(title, name) == 0;
        XFree(title);
        if (same) {
            return window;
        }
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
            found = FindNamed(display, children[i], name);
        }
        // The list of children belongs to the caller of XQueryTree and is released once the
        // recursion is done with it.
        XFree(children);
    }
    return found;
}

// Fetches the window's pixels from the server and counts those of exactly the mark colour. At
// least 20 are needed, so a few stray pixels of that colour do not pass for marked words. A window
// that cannot be read counts as showing none, and the caller simply polls again.
bool ShowsMarks(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return false;
    }
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    int marked = 0;
    // Reading every second row halves the work. The limit is tested between rows, so a row is
    // finished even when it takes the count past 20.
    for (int y = 0; y < image->height && marked < 20; y += 2) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so a
            // marked pixel reads 0xFFE680 in its low 24 bits.
            if (((pixel >> 16) & 0xFF) == MarkRed && ((pixel >> 8) & 0xFF) == MarkGreen &&
                (pixel & 0xFF) == MarkBlue) {
                ++marked;
            }
        }
    }
    XDestroyImage(image);
    return marked >= 20;
}

// Sends a key press and release to whichever window has the focus. The modifier goes down before
// the key and up after it, so that the key arrives as a combination such as Ctrl+F.
void Key(Display* display, KeySym symbol, KeySym modifier = NoSymbol) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    const KeyCode modifierCode = modifier != NoSymbol ? XKeysymToKeycode(display, modifier) : 0;
    if (modifierCode != 0) {
        XTestFakeKeyEvent(display, modifierCode, True, CurrentTime);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (modifierCode != 0) {
        XTestFakeKeyEvent(display, modifierCode, False, CurrentTime);
    }
    // Xlib buffers requests; without the flush the events could stay in this process while the
    // caller sleeps.
    XFlush(display);
}

// Hands the viewer a command through a file and waits until that file is gone, for about 300 × 10
// ms = 3 s at most. A timeout is not reported to the caller.
void Send(const std::filesystem::path& data, const std::string& command) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the rename gives it the name the viewer looks for. Both names lie in one folder, which keeps
    // the rename on one file system.
    std::ofstream(data / ".CmdHelp.tmp") << command;
    std::filesystem::rename(data / ".CmdHelp.tmp", data / "CmdHelp.dat");
    for (int i = 0; i < 300 && std::filesystem::exists(data / "CmdHelp.dat"); ++i) {
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VIEWER MANUAL_DIR [ROUNDS]\n", argv[0]);
        return 2;
    }
    // The default of 11 gives the first round and ten later ones.
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 11;
    // The process id in the name keeps the folders of two simultaneous runs apart.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("sorvhelp-search-view-" + std::to_string(getpid()));
    const std::filesystem::path config = root / "config", program = root / "program",
                                data = root / "data";
    std::filesystem::create_directories(config / "MORVELA");
    std::filesystem::create_directories(data);
    std::filesystem::copy(argv[2], program, std::filesystem::copy_options::recursive);
    std::ofstream(config / "MORVELA/Sorvanta 3.4.conf")
        << "ProgramDir=" << program.string() << "\nDataDir=" << data.string() << "\n";

    // The environment must be set before the spawn, since the viewer is given a copy of environ at
    // that moment.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    pid_t viewer = 0;
    char* viewerArgv[] = {argv[1], nullptr};
    if (posix_spawn(&viewer, argv[1], nullptr, nullptr, viewerArgv, environ) != 0) {
        std::perror("viewer");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    Send(data, "1 2 15 0 0");
    // Polls until the window has its title, sleeping 500 × 10 ms = 5 s in all before giving up.
    for (int i = 0; i < 500 && window == 0; ++i) {
        window = FindNamed(display, DefaultRootWindow(display), "Sorvanta Help");
        std::this_thread::sleep_for(10ms);
    }
    std::vector<double> times;
    if (window != 0) {
        std::this_thread::sleep_for(2s);
        // Keys sent through XTEST go to the window with the focus, so this has to come before the
        // first Key.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        Key(display, XK_f, XK_Control_L);
        std::this_thread::sleep_for(300ms);
        for (const char* letter = "staves"; *letter != '\0'; ++letter) {
            // The keysym name of a plain Latin letter is the letter itself, so each one is looked
            // up as a string of one character.
            Key(display, XStringToKeysym(std::string(1, *letter).c_str()));
            std::this_thread::sleep_for(50ms);
        }
        std::this_thread::sleep_for(500ms);
        for (int round = 0; round < rounds; ++round) {
            // The field takes the focus again, its text kept: the page has no match for it.
            Key(display, XK_f, XK_Control_L);
            std::this_thread::sleep_for(300ms);
            // The clock starts before the key is sent, so its delivery is part of the time. Each
            // poll fetches the whole window, so a round's time ends with the poll that finds the
            // marks and includes that fetch.
            const Clock::time_point start = Clock::now();
            Key(display, XK_Return);
            bool drawn = false;
            while (!drawn && Clock::now() - start < 5s) {
                drawn = ShowsMarks(display, window);
            }
            if (!drawn) {
                std::fprintf(stderr, "round %d: no results page drawn\n", round);
                // A round that times out ends the run, but the times already taken are still
                // printed.
                break;
            }
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(300ms);
            Key(display, XK_Left, XK_Alt_L);
            // The marks must be off the screen before the next round starts, or its first poll
            // would find the old ones and report a time far too short.
            std::this_thread::sleep_for(1200ms);
        }
    } else {
        std::fprintf(stderr, "the viewer's window did not appear\n");
    }
    Send(data, "2");
    int status = 0;
    // Blocks until the viewer has exited; only then is its folder removed.
    waitpid(viewer, &status, 0);
    XCloseDisplay(display);
    std::filesystem::remove_all(root);
    if (times.empty()) {
        return 1;
    }
    std::printf("Enter to the results page drawn, %s (ms): first %.1f\n", argv[2], times.front());
    if (times.size() > 1) {
        std::vector<double> rest(times.begin() + 1, times.end());
        std::sort(rest.begin(), rest.end());
        // With ten later rounds the median is element 5, the sixth smallest: for an even count the
        // upper of the two middle values.
        std::printf("  later rounds: min %.1f / median %.1f / max %.1f (%zu rounds)\n",
                    rest.front(), rest[rest.size() / 2], rest.back(), rest.size());
    }
    return 0;
}
