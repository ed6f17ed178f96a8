#pragma once

#include "harness/util.h"
#include "support/process.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Xlib's Display, kept out of this header so that its macros (None, Bool, Status...) do not leak
// into the tests.
struct _XDisplay;

namespace e2e {

// An X11 window id (Xlib's Window).
using WindowId = unsigned long;

// A rectangle in screen (root window) coordinates.
struct Bounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const Bounds&) const = default;
};
std::ostream& operator<<(std::ostream& stream, const Bounds& bounds);

// The window manager's frame around a client, from _NET_FRAME_EXTENTS (all 0 without one).
struct FrameExtents {
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
    bool operator==(const FrameExtents&) const = default;
};

// A connection to an X server, for queries and actions on top-level client windows. Every query
// tolerates a window that has vanished (it answers nothing, false or empty instead of letting
// Xlib abort the process). Not thread-safe: use one connection per thread.
class XSession {
  public:
    // Opens the display (":3"); throws std::runtime_error when it cannot.
    explicit XSession(const std::string& displayName);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    _XDisplay* Raw() const { return Connection; }
    WindowId Root() const;
    std::pair<int, int> ScreenSize() const;

    // Whether an EWMH window manager runs: _NET_SUPPORTING_WM_CHECK on the root names a live
    // window that names itself.
    bool HasWindowManager();
    std::optional<std::string> WindowManagerName();

    // Mapped top-level client windows whose WM_CLASS instance or class part equals wmClass,
    // ignoring case, in stacking order (bottom first). A client is the window with WM_STATE
    // under each child of the root, or that child itself when no window manager runs.
    std::vector<WindowId> FindWindows(std::string_view wmClass);
    // The first matching window once one is mapped, or nothing after timeout.
    std::optional<WindowId> WaitForWindow(std::string_view wmClass, Milliseconds timeout);
    // The matching windows once there are exactly count of them, or nothing after timeout.
    std::optional<std::vector<WindowId>> WaitForWindowCount(std::string_view wmClass, size_t count,
                                                            Milliseconds timeout);
    // The matching window whose _NET_WM_PID is pid.
    std::optional<WindowId> WaitForWindowOfPid(std::string_view wmClass, pid_t pid,
                                               Milliseconds timeout);

    bool Exists(WindowId window);
    bool IsMapped(WindowId window);
    // True once the window no longer exists or is no longer mapped.
    bool WaitForGone(WindowId window, Milliseconds timeout);

    // WM_CLASS as (instance, class).
    std::optional<std::pair<std::string, std::string>> WmClass(WindowId window);
    // _NET_WM_NAME (UTF-8), else WM_NAME converted to UTF-8.
    std::optional<std::string> Caption(WindowId window);
    bool WaitForCaption(WindowId window, std::string_view expected, Milliseconds timeout);
    std::optional<pid_t> WindowPid(WindowId window);

    // The client area in screen coordinates, without the frame.
    std::optional<Bounds> ClientBounds(WindowId window);
    FrameExtents Extents(WindowId window);
    // The client area grown by the frame extents: what a person sees as the window.
    std::optional<Bounds> OuterBounds(WindowId window);
    bool WaitForBounds(WindowId window, const Bounds& expected, Milliseconds timeout);
    bool WaitForBounds(WindowId window, const std::function<bool(const Bounds&)>& predicate,
                       Milliseconds timeout);

    // The atoms of _NET_WM_STATE, by name.
    std::vector<std::string> WmStates(WindowId window);
    bool IsAbove(WindowId window);

    // Asks the window manager to close the window, as `wmctrl -c` does (_NET_CLOSE_WINDOW to
    // the root); the program is then sent WM_DELETE_WINDOW by the window manager.
    void RequestClose(WindowId window);
    // Places the outer top-left corner at (left, top), size unchanged.
    void MoveTo(WindowId window, int left, int top);
    // Gives the outer bounds this width and height, top-left corner unchanged.
    void ResizeTo(WindowId window, int width, int height);
    // Moves the pointer to (x, y) relative to the window's client area and clicks the left button
    // there (xdotool, through the XTEST extension). Throws when xdotool fails or hangs.
    void Click(WindowId window, int x, int y);
    // Presses and releases keys ("Tab", "shift+Tab") as a keyboard would (xdotool, through the
    // XTEST extension): they go to the window that has the focus. Throws when xdotool fails.
    void PressKey(const std::string& keys);

    void Flush();

  private:
    std::optional<std::string> TextProperty(WindowId window, const char* name);
    std::vector<unsigned long> CardinalProperty(WindowId window, const char* name,
                                                unsigned long type);
    std::optional<WindowId> ClientOf(WindowId topLevel);
    void SendMoveResize(WindowId window, std::optional<std::pair<int, int>> position,
                        std::optional<std::pair<int, int>> size);
    unsigned long Intern(const char* name);

    _XDisplay* Connection = nullptr;
    std::map<std::string, unsigned long> Atoms;
};

struct DisplayOptions {
    int Width = 800;
    int Height = 600;
    int Depth = 24;
    bool WindowManager = true;
    Milliseconds StartTimeout = 10s;
    // Where Xvfb's and openbox's stdout/stderr go; /dev/null when empty.
    std::filesystem::path LogFile;
};

// Xvfb on a free display number (-displayfd, -nolisten tcp), optionally with openbox given a
// predictable configuration (one desktop, no margins, smart placement, no key bindings).
// Throws std::runtime_error when either does not become ready. The destructor stops both.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const DisplayOptions& options = {});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& Name() const { return DisplayName; }
    int Number() const { return DisplayNumber; }
    // What a GTK child needs to show its windows here: DISPLAY, GDK_BACKEND=x11, NO_AT_BRIDGE, and
    // a DBUS_SESSION_BUS_ADDRESS that no bus answers.
    std::map<std::string, std::string> Environment() const;
    // A connection owned by the display, closed before the server stops.
    XSession& X() { return *Session; }
    bool HasWindowManager() const { return WindowManager.IsStarted(); }
    pid_t ServerPid() const { return Server.Pid(); }
    pid_t WindowManagerPid() const { return WindowManager.Pid(); }

  private:
    bool WaitUntilManaging(Milliseconds timeout);

    std::unique_ptr<TempFolder> Scratch;
    // In a network of the test's own, the display number the server runs on, held until it has
    // stopped.
    struct NumberClaim {
        NumberClaim();
        ~NumberClaim();
        NumberClaim(const NumberClaim&) = delete;
        NumberClaim& operator=(const NumberClaim&) = delete;
        int Lock = -1;
        int Number = -1;
    } Claim;
    Process Server;
    Process WindowManager;
    std::string DisplayName;
    int DisplayNumber = -1;
    std::unique_ptr<XSession> Session;
};

} // namespace e2e
