// What the engine's processes may reach: the page process in its sandbox, local files read only as
// the manual's rule opened them, nothing written outside the data folder, and the page's dialogs
// in the viewer's own box. Each row ends with the host's next command shown.
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace e2e {
namespace {

std::string StatusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) {
            const std::size_t value = line.find_first_not_of(" \t", field.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return {};
}

std::string Namespace(pid_t pid, const std::string& kind) {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, ignored)
        .string();
}

// Every file under folder, relative to it, sorted.
std::vector<std::string> FilesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        files.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class EngineCageTest : public ::testing::Test {
  protected:
    void SetUp() override { HostFolders::InstallManual(Host.Program); }

    std::filesystem::path Page(int number) const {
        return InstalledPage(Host.Program, false, number);
    }
    void AddPage(int number, const std::string& body, bool french = false) const {
        WriteFile(InstalledPage(Host.Program, french, number),
                  "<html><head><title>Page " + std::to_string(number) + "</title></head><body>" +
                      body + "</body></html>");
    }
    // Shows a page by the host's command and checks that the view shows it.
    void Show(Viewer& viewer, int page, bool french = false) {
        EXPECT_TRUE(
            Host.Send(std::string("1 ") + (french ? "1 " : "2 ") + std::to_string(page) + " 0 0"));
        const std::string url = FileUrl(InstalledPage(Host.Program, french, page));
        EXPECT_EQ(viewer.WaitForUrl(url, 10s), url);
    }
    std::string WaitForTitle(Viewer& viewer, const std::string& expected,
                             Milliseconds timeout = 20s) {
        std::string last;
        WaitUntil(
            [&] {
                const std::vector<std::string> titles = viewer.Titles();
                last = titles.empty() ? "" : titles.front();
                return last == expected;
            },
            timeout, 100ms);
        return last;
    }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
    TempFolder Outside;
};

// A page loads one image 2,000 times while a loop swaps the link that names it between an image of
// the manual, one outside it and a pipe outside it: no load draws the outside image, and neither
// the outside image nor the pipe is ever opened (inotify sees every open).
TEST_F(EngineCageTest, ALinkSwappedInALoopNeverLeadsALoadOutsideTheManual) {
    const std::filesystem::path help = Host.Program / "DataEN/Help";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%\" height=\"%\"/>";
    auto sized = [&](const std::string& size) {
        std::string text = svg;
        for (std::size_t at; (at = text.find('%')) != std::string::npos;) {
            text.replace(at, 1, size);
        }
        return text;
    };
    WriteFile(help / "inside.svg", sized("1"));
    WriteFile(Outside / "outside.svg", sized("2"));
    const std::filesystem::path pipe = Outside / "pipe.svg";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    ASSERT_GE(inotify_add_watch(events, (Outside / "outside.svg").c_str(), IN_OPEN), 0);
    ASSERT_GE(inotify_add_watch(events, pipe.c_str(), IN_OPEN), 0);
    const std::filesystem::path race = help / "race.svg";
    ASSERT_EQ(symlink("inside.svg", race.c_str()), 0);
    AddPage(960, "<script>let inside = 0, outside = 0, failed = 0, done = 0; const n = 2000;"
                 " const settle = () => { if (++done == n) document.title = 'inside ' + inside +"
                 " ' outside ' + outside + ' failed ' + failed; };"
                 " for (let i = 0; i < n; ++i) { const image = new Image();"
                 " image.onload = () => { image.naturalWidth == 1 ? ++inside : ++outside;"
                 " settle(); }; image.onerror = () => { ++failed; settle(); };"
                 " image.src = 'race.svg?' + i; }</script>");

    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    Show(viewer, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const std::string targets[] = {"inside.svg", (Outside / "outside.svg").string(),
                                       pipe.string()};
        const std::filesystem::path next = help / ".race.svg.next";
        for (int i = 0; !stop; ++i) {
            std::filesystem::remove(next);
            if (symlink(targets[i % 3].c_str(), next.c_str()) == 0 &&
                rename(next.c_str(), race.c_str()) == 0) {
                ++swaps;
            }
        }
    });
    ASSERT_TRUE(Host.Send("1 2 960 0 0"));
    std::string title;
    WaitUntil(
        [&] {
            const std::vector<std::string> titles = viewer.Titles();
            title = titles.empty() ? "" : titles.front();
            return title.starts_with("inside ");
        },
        60s, 100ms);
    stop = true;
    swapper.join();
    int inside = -1, outside = -1, failed = -1;
    ASSERT_EQ(
        std::sscanf(title.c_str(), "inside %d outside %d failed %d", &inside, &outside, &failed), 3)
        << title;
    EXPECT_EQ(outside, 0) << title;
    EXPECT_EQ(inside + failed, 2000) << title;
    EXPECT_GT(inside, 0) << title;
    EXPECT_GT(swaps.load(), 100);
    char buffer[4096];
    int opens = 0;
    for (ssize_t length; (length = read(events, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opens += (event->mask & IN_OPEN) != 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(events);
    EXPECT_EQ(opens, 0) << "opens of the outside image or the pipe";
    std::cout << "[ figures  ] " << title << ", " << swaps.load() << " swaps, " << opens
              << " outside opens\n";
    Show(viewer, 15);
}

// The page process runs in a mount, process and network namespace of its own behind a seccomp
// filter, and sees neither the viewer's home folder nor the manual's files.
TEST_F(EngineCageTest, ThePageProcessRunsInTheEnginesSandbox) {
    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    WriteFile(viewer.Scratch.Root() / "private.txt", "private");
    // The cache folder (XDG_CACHE_HOME), which the engine gives its sandbox when no media registry
    // is named elsewhere.
    std::filesystem::create_directories(viewer.Scratch.Root() / "cache/other");
    WriteFile(viewer.Scratch.Root() / "cache/other/cookies", "private");
    Show(viewer, 15);
    const pid_t viewerPid = viewer.Program.Pid();
    std::vector<pid_t> pages;
    ASSERT_TRUE(WaitUntil([&] { return !(pages = PageProcesses(viewerPid)).empty(); }, 5s));
    for (pid_t page : pages) {
        SCOPED_TRACE("page process " + std::to_string(page));
        for (const char* kind : {"mnt", "pid", "net"}) {
            EXPECT_NE(Namespace(page, kind), Namespace(viewerPid, kind)) << kind;
        }
        EXPECT_EQ(StatusField(page, "Seccomp"), "2");
        EXPECT_EQ(StatusField(page, "NoNewPrivs"), "1");
        const std::filesystem::path root = "/proc/" + std::to_string(page) + "/root";
        std::error_code error;
        EXPECT_FALSE(std::filesystem::exists(
            root / viewer.Scratch.Root().relative_path() / "private.txt", error));
        EXPECT_FALSE(std::filesystem::exists(root / Host.Program.relative_path(), error));
        EXPECT_FALSE(std::filesystem::exists(
            root / viewer.Scratch.Root().relative_path() / "cache/other/cookies", error));
        EXPECT_TRUE(std::filesystem::exists(root / "usr/lib", error)) << "the root is readable";
    }
    Show(viewer, 1);
}

// Under a fresh home folder and no XDG variable, a page with a sound and a web font writes nothing
// in the home folder but the host's settings, and the viewer's own temporary folder goes with it.
TEST_F(EngineCageTest, MediaAndFontsWriteNothingOutsideTheDataFolder) {
    const std::filesystem::path help = Host.Program / "DataEN/Help";
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               help / "manual.ttf");
    // Half a second of silence, 8 kHz mono 16-bit PCM.
    std::string wave = "RIFF....WAVEfmt ";
    const auto le = [](std::uint32_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i) {
            text += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return text;
    };
    wave += le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
    wave += "data" + le(8000, 4) + std::string(8000, '\0');
    wave.replace(4, 4, le(static_cast<std::uint32_t>(wave.size() - 8), 4));
    WriteFile(help / "sound.wav", wave);
    AddPage(961, "<style>@font-face { font-family: Manual; src: url(manual.ttf); }"
                 " p { font-family: Manual; }</style><p>Notes</p>"
                 "<audio src=\"sound.wav\" autoplay></audio>"
                 "<script>document.fonts.load('16px Manual').then((faces) =>"
                 " document.title = 'font ' + faces.length);</script>");
    TempFolder home;
    TempFolder temporary;
    std::filesystem::create_directories(home / ".config");
    std::filesystem::copy(Host.Config, home / ".config", std::filesystem::copy_options::recursive);
    const std::vector<std::string> settings = FilesUnder(home.Root());

    ViewerOptions options;
    options.Home = home.Root();
    options.Unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME",  "XDG_DATA_HOME",
                     "XDG_STATE_HOME",  "XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS"};
    options.Environment["TMPDIR"] = temporary.Root().string();
    Viewer viewer(Display, Host, options);
    ASSERT_NE(viewer.Window(), 0u);
    Show(viewer, 961);
    EXPECT_EQ(WaitForTitle(viewer, "font 1"), "font 1");
    // Time for the media stack to look for its plugins and a sound server.
    std::this_thread::sleep_for(3s);
    Show(viewer, 15);
    ASSERT_TRUE(Host.Send("2"));
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_EQ(FilesUnder(home.Root()), settings);
    EXPECT_EQ(FilesUnder(temporary.Root()), std::vector<std::string>{});
}

// A page's confirm() is asked in the viewer's box, in the page's language and without its path;
// the answer reaches the page, and the host's next page is shown while a box is open.
TEST_F(EngineCageTest, APagesDialogsAreTheViewersInTheWindowsLanguage) {
    AddPage(962,
            "<script>setTimeout(() => document.title = confirm('Continuer ?') ? 'oui' : 'non',"
            " 200);</script>",
            true);
    Viewer viewer(Display, Host);
    const WindowId window = viewer.Window();
    ASSERT_NE(window, 0u);
    Show(viewer, 962, true);
    const std::optional<WindowId> box = viewer.WaitForDialog(window, "Message de la page", 10s);
    ASSERT_TRUE(box);
    std::vector<std::string> texts;
    EXPECT_TRUE(WaitUntil(
        [&] {
            texts = viewer.ShownTexts();
            return std::find(texts.begin(), texts.end(), "Continuer ?") != texts.end() &&
                   std::find(texts.begin(), texts.end(), "Annuler") != texts.end() &&
                   std::find(texts.begin(), texts.end(), "OK") != texts.end();
        },
        5s))
        << testing::PrintToString(texts);
    EXPECT_EQ(Display.X().Caption(*box), "Message de la page") << "no local path in the title";
    EXPECT_TRUE(viewer.Reader().DoAction("push button", "OK"));
    EXPECT_EQ(WaitForTitle(viewer, "oui", 5s), "oui");

    // Asked again, and left open while the host asks for another page.
    Show(viewer, 962, true);
    ASSERT_TRUE(viewer.WaitForDialog(window, "Message de la page", 10s));
    Show(viewer, 15, true);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<WindowId> windows = Display.X().FindWindows("SorvHelp");
            return windows.size() == 1;
        },
        5s))
        << "the box goes with its page";
}

} // namespace
} // namespace e2e
