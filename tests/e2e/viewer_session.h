#pragma once

#include "harness/harness.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// What the viewer under test was built with.
inline const std::filesystem::path ViewerProgram = SORVHELP_PATH;
// The browser engine module the viewer loads from beside it.
inline const std::filesystem::path EngineModule = SORVHELP_ENGINE_PATH;
inline const std::filesystem::path SampleManual = SAMPLE_MANUAL_DIR;
inline const std::string SiteRootFr = SORVHELP_SITE_ROOT_FR;
inline const std::string SiteRootEn = SORVHELP_SITE_ROOT_EN;
inline const std::string SecureSiteRoot = SORVHELP_SECURE_SITE_ROOT;

// The toolbar's captions left to right: the design's, which are the French ones, and the English.
inline const std::vector<std::string> FrenchCaptions = {"Précédent", "Suivant",
                                                        "Table des matières", "Index", "Glossaire"};
inline const std::vector<std::string> EnglishCaptions = {"Back", "Next", "Table of Contents",
                                                         "Index", "Glossary"};

// A virtual screen of this size with a window manager.
DisplayOptions Screen(int width, int height);

// The port of a loopback site root such as "http://127.0.0.1:47831".
int PortOf(const std::string& siteRoot);

// The host program's side of one test: a settings folder, a program folder and a data folder,
// all in one temporary folder, with a settings file naming the two folders.
class HostFolders {
  public:
    HostFolders();

    // Rewrites the settings file with raw values; an absent value is left out of the file.
    void WriteSettings(const std::optional<std::string>& programDir,
                       const std::optional<std::string>& dataDir) const;
    // Copies the sample manual (both languages) into a program folder.
    static void InstallManual(const std::filesystem::path& programDir);

    std::filesystem::path DataFile(const std::string& name) const { return Data / name; }
    // Waits until a file of the data folder holds exactly text.
    bool WaitForDataFile(const std::string& name, const std::string& text,
                         Milliseconds timeout) const;
    // Writes a command the way a careful host does (a temporary file renamed into place) and
    // waits until the viewer has taken it, that is until the file is gone.
    bool Send(const std::string& command, Milliseconds timeout = 3s) const;
    // Writes a command file in place without waiting.
    void Put(const std::string& command) const;

    TempFolder Root;
    std::filesystem::path Config;
    std::filesystem::path Program;
    std::filesystem::path Data;
};

struct ViewerOptions {
    // Another build of the viewer than the one under test (a copy without its engine module, say).
    std::optional<std::filesystem::path> Program;
    std::vector<std::string> Arguments;
    // Another user to run as: the viewer then runs from a copy in its scratch folder.
    std::optional<uid_t> Uid;
    std::optional<gid_t> Gid;
    // A configuration folder other than the host folders' own (XDG_CONFIG_HOME).
    std::optional<std::filesystem::path> ConfigHome;
    // A working folder other than the viewer's scratch folder.
    std::optional<std::filesystem::path> WorkingDirectory;
    // Where the viewer's output (stdout and stderr) goes; nowhere when unset.
    std::optional<std::filesystem::path> OutputFile;
    // Added to (or replacing) the viewer's environment, last.
    std::map<std::string, std::string> Environment;
    // Removed from the viewer's environment after Environment is applied.
    std::vector<std::string> Unset;
    // A home folder other than the viewer's scratch folder.
    std::optional<std::filesystem::path> Home;
    // A program and its arguments that run the viewer's command line under them and leave it the
    // process they started as ("strace -D ... --"), so that its window still names its pid.
    std::vector<std::string> RunUnder;
};

// One running viewer, started as a host starts it, with WebKit's inspector list on a loopback
// port so that the test can see which address the view loaded, in a session bus of its own on
// which a screen reader sees its controls.
class Viewer {
  public:
    Viewer(VirtualDisplay& display, const HostFolders& host, const ViewerOptions& options = {});

    // The viewer's window once it is mapped; fails the test and gives 0 when it does not appear.
    WindowId Window();
    // The address the view shows once it equals expected; the last one seen otherwise.
    std::string WaitForUrl(const std::string& expected, Milliseconds timeout = 5s);
    std::vector<std::string> Urls();
    // The titles of the documents the view shows, as its inspector lists them.
    std::vector<std::string> Titles();

    // What a screen reader finds of the viewer, connected on first use.
    ScreenReader& Reader();
    // The toolbar buttons' captions, left to right.
    std::vector<std::string> Captions();
    // The texts of the labels and buttons the viewer shows, in the order of its accessibility
    // tree: what a screen reader reads out.
    std::vector<std::string> ShownTexts();
    // The captions once they equal expected; the last ones seen otherwise.
    std::vector<std::string> WaitForCaptions(const std::vector<std::string>& expected,
                                             Milliseconds timeout = 5s);
    // Clicks the toolbar button with this caption through its accessible action; fails the test
    // when there is none.
    void Click(const std::string& caption);
    // A window of the viewer's other than main with this caption ("Print" for its print dialog),
    // once it is shown; nothing after the timeout.
    std::optional<WindowId> WaitForDialog(WindowId main, const std::string& caption,
                                          Milliseconds timeout = 15s);

    // Shows a page of the manual installed in host's program folder by the host's command, and
    // gives its address once the view shows it; the test fails when it does not.
    std::string Show(const HostFolders& host, int page, bool french = false);
    // Keys as a person presses them (XTEST), to the window that has the focus, then a moment for
    // the viewer to take them.
    void Press(const std::string& keys);
    // Text typed key by key as a person types it, then a moment for the viewer to take it.
    void Type(const std::string& text);

    VirtualDisplay& Display;
    TempFolder Scratch;
    int InspectorPort;
    SessionBus Bus;
    Process Program;

  private:
    std::unique_ptr<ScreenReader> OpenReader;
};

// Records what happens to the files of a folder (inotify), as "DELETE name", "CLOSE_WRITE name"
// and "MOVED_TO name", in order.
class FolderEvents {
  public:
    explicit FolderEvents(const std::filesystem::path& folder);
    ~FolderEvents();
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;
    // Every event so far, reading for up to settle after the last one.
    std::vector<std::string> Collect(Milliseconds settle = 300ms);

  private:
    int Fd;
    std::vector<std::string> Seen;
};

// Removes the viewer's files from a folder when it goes out of scope: for the tests that must
// let the viewer work in the root folder.
class RemoveOnExit {
  public:
    explicit RemoveOnExit(std::vector<std::filesystem::path> paths) : Paths(std::move(paths)) {}
    ~RemoveOnExit();

  private:
    std::vector<std::filesystem::path> Paths;
};

// The engine's processes among a viewer's descendants that have not ended, by the start of their
// command name (the kernel keeps 15 characters of it): the viewer's children, or in the engine's
// sandbox the children of bubblewrap's.
inline constexpr char PageProcessName[] = "WebKitWebProces";
inline constexpr char NetworkProcessName[] = "WebKitNetworkPr";
std::vector<pid_t> EngineProcesses(pid_t viewer, const std::string& name);
std::vector<pid_t> PageProcesses(pid_t viewer);

// Whether a process has ended (gone, or a zombie), and its resident memory in MB.
bool Gone(pid_t pid);
long ResidentMb(pid_t pid);

// The text of a page's <title> element.
std::string ReadTitle(const std::filesystem::path& page);

// The address under which the view shows a local page path: its file: URI under the viewer's own
// scheme for local files, through which the engine asks the viewer for them.
inline const std::string LocalScheme = "sorvhelp-manual:";
std::string FileUrl(const std::filesystem::path& page, const std::string& anchor = "");

// The file of a page of the manual installed under program (FR015.htm, EN004.htm).
std::filesystem::path InstalledPage(const std::filesystem::path& program, bool french, int page);

// Runs xdotool on display, whose keys and mouse reach the windows as a person's do (XTEST); the
// test fails when it does not end well within five seconds.
void RunXdotool(const VirtualDisplay& display, const std::vector<std::string>& arguments);

} // namespace e2e
