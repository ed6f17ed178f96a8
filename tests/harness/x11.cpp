/*
 * Runs a private Xvfb, with Openbox on request, and inspects and drives the windows on it.
 * VirtualDisplay settles the display number, starts the server, learns from a pipe that it is
 * ready, opens an XSession and then proves that the window manager handles new windows. XSession
 * finds windows by class, reads their state mostly through ReadProperty, and builds its waits by
 * polling those same queries. Geometry changes and close requests travel as client messages to the
 * window manager, while clicks and keys go through xdotool. Since X errors are swallowed, a window
 * that vanishes shows up as an empty or false result.
 */
#include "harness/x11.h"

#include "harness/network.h"
#include "harness/util.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace e2e {

namespace {

// Xlib's default handler exits the process on any error, and a window may vanish between two
// queries; failed requests are seen through their return values instead.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The handler is global to the process, not tied to a connection, so one installation serves all
// sessions; XSession installs it before it opens its display.
void InstallErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(IgnoreXError); });
}

// A property copied out of Xlib's memory. Bytes keeps the layout Xlib uses on the client side, so
// an item of format 32 fills sizeof(long) bytes, not four.
struct PropertyData {
    ::Atom Type = 0;
    // Bits per item: 8, 16 or 32.
    int Format = 0;
    std::string Bytes;
    unsigned long Items = 0;
};

std::optional<PropertyData> ReadProperty(Display* display, Window window, ::Atom property) {
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 1 << 20 reads up to 4 MiB. A property that does not exist
    // still gives Success, but with type 0, hence the second test.
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &items, &remaining, &data) != Success ||
        type == 0) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    PropertyData result;
    result.Type = type;
    result.Format = format;
    result.Items = items;
    // Xlib hands 32-bit items as longs, whatever the size of long.
    const size_t itemSize = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    // Two items of format 32 make 16 bytes where long has 8. The copy goes by length and not by
    // terminator, as values such as WM_CLASS contain NUL bytes.
    if (data)
        result.Bytes.assign(reinterpret_cast<const char*>(data), items * itemSize);
    if (data)
        XFree(data);
    return result;
}

// A Latin-1 byte equals its code point, so 0xE9 becomes C3 A9. Looping over unsigned char keeps
// bytes from 0x80 up from turning negative.
std::string Latin1ToUtf8(std::string_view text) {
    std::string result;
    for (const unsigned char c : text) {
        AppendUtf8(result, c);
    }
    return result;
}

// The sizes are compared first because std::equal takes the second range to be as long as the
// first. The casts are needed as tolower is undefined for negative values other than EOF.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Keeps the manager predictable for tests: one desktop, no edge resistance or margins, no iconify
// animation, and an empty keyboard section, so that no binding takes the keys a test presses.
// Dragging the title bar moves a window and a click on the close button closes it.
const char* OpenboxConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>no</center><monitor>Primary</monitor></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout><keepBorder>yes</keepBorder>
    <animateIconify>no</animateIconify></theme>
  <desktops><number>1</number><firstdesk>1</firstdesk><popupTime>0</popupTime></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <dock><noStrut>yes</noStrut><autoHide>no</autoHide></dock>
  <keyboard></keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <doubleClickTime>500</doubleClickTime>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
  <menu><file>menu.xml</file></menu>
  <applications></applications>
</openbox_config>
)";

const char* OpenboxMenu = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_menu xmlns="http://openbox.org/3.4/menu"><menu id="root-menu" label="Openbox"/></openbox_menu>
)";

} // namespace

std::ostream& operator<<(std::ostream& stream, const Bounds& bounds) {
    return stream << "{left " << bounds.Left << ", top " << bounds.Top << ", width " << bounds.Width
                  << ", height " << bounds.Height << "}";
}

XSession::XSession(const std::string& displayName) {
    InstallErrorHandler();
    Connection = XOpenDisplay(displayName.c_str());
    if (!Connection)
        throw std::runtime_error("cannot open X display " + displayName);
}

XSession::~XSession() {
    if (Connection)
        XCloseDisplay(Connection);
}

// Atoms keep their value as long as the server runs, so each name costs one round trip per
// session. The cache belongs to the session because another server may number the same name
// differently. Passing False creates an atom that does not exist yet, so a lookup works before any
// program has used the name.
unsigned long XSession::Intern(const char* name) {
    const auto found = Atoms.find(name);
    if (found != Atoms.end())
        return found->second;
    const ::Atom atom = XInternAtom(Connection, name, False);
    Atoms.emplace(name, atom);
    return atom;
}

WindowId XSession::Root() const {
    return DefaultRootWindow(Connection);
}

std::pair<int, int> XSession::ScreenSize() const {
    const int screen = DefaultScreen(Connection);
    return {DisplayWidth(Connection, screen), DisplayHeight(Connection, screen)};
}

void XSession::Flush() {
    XFlush(Connection);
}

// Reads a list of 32-bit values of exactly the given type. A missing property, another type or
// format, and an empty list all give an empty vector, so callers check the size before they index.
std::vector<unsigned long> XSession::CardinalProperty(WindowId window, const char* name,
                                                      unsigned long type) {
    const auto data = ReadProperty(Connection, window, Intern(name));
    if (!data || data->Type != type || data->Format != 32)
        return {};
    std::vector<unsigned long> values(data->Items);
    // The size matches ReadProperty, which stores each item of format 32 as a long; unsigned long
    // has the same size.
    std::memcpy(values.data(), data->Bytes.data(), data->Items * sizeof(long));
    return values;
}

// Gives UTF-8 whichever of the usual encodings the program chose: UTF8_STRING is passed through,
// STRING is converted from Latin-1, and others, such as COMPOUND_TEXT, are left to Xlib.
std::optional<std::string> XSession::TextProperty(WindowId window, const char* name) {
    const auto data = ReadProperty(Connection, window, Intern(name));
    if (!data || data->Format != 8)
        return std::nullopt;
    if (data->Type == Intern("UTF8_STRING"))
        return data->Bytes;
    if (data->Type == XA_STRING)
        return Latin1ToUtf8(data->Bytes);
    // Wraps the bytes already read instead of asking the server again; property only borrows them,
    // so data must outlive the conversion.
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(data->Bytes.data()));
    property.encoding = data->Type;
    property.format = 8;
    property.nitems = data->Bytes.size();
    char** list = nullptr;
    int count = 0;
    // Negative results are errors. A positive one counts characters that could not be converted
    // and still comes with a list, so it is accepted.
    if (Xutf8TextPropertyToTextList(Connection, &property, &list, &count) < Success || !list)
        return std::nullopt;
    std::string result;
    for (int i = 0; i < count; ++i)
        result += list[i];
    XFreeStringList(list);
    return result;
}

// The manager's check window carries the property too, pointing at itself. A root property left
// behind by a manager that has ended fails the second read, as its window is gone.
bool XSession::HasWindowManager() {
    const auto check = CardinalProperty(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty())
        return false;
    const auto self = CardinalProperty(check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !self.empty() && self[0] == check[0];
}

std::optional<std::string> XSession::WindowManagerName() {
    const auto check = CardinalProperty(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty())
        return std::nullopt;
    return TextProperty(check[0], "_NET_WM_NAME");
}

// A window manager puts the client inside a frame, so the top-level window is often not the
// program's own. The search goes breadth first and takes the nearest window with WM_STATE, which
// the manager sets on clients.
std::optional<WindowId> XSession::ClientOf(WindowId topLevel) {
    const ::Atom wmState = Intern("WM_STATE");
    std::deque<std::pair<Window, int>> pending{{topLevel, 0}};
    while (!pending.empty()) {
        const auto [window, depth] = pending.front();
        pending.pop_front();
        if (ReadProperty(Connection, window, wmState))
            return window;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // The window itself is depth 0 and children are queued only below depth 3, so the search
        // reaches three levels down and does not walk through all of a program's inner windows.
        if (depth < 3 && XQueryTree(Connection, window, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i)
                pending.emplace_back(children[i], depth + 1);
        }
        if (children)
            XFree(children);
    }
    // Nobody sets WM_STATE without a window manager: the top-level window is the client.
    if (ReadProperty(Connection, topLevel, XA_WM_CLASS))
        return topLevel;
    return std::nullopt;
}

// Matches either half of WM_CLASS, ignoring case, and returns clients, not frames. XQueryTree
// lists children from the bottom of the stack to the top, and the result keeps that order.
std::vector<WindowId> XSession::FindWindows(std::string_view wmClass) {
    std::vector<WindowId> result;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(Connection, Root(), &root, &parent, &children, &count))
        return result;
    // Copied so that Xlib's list can be freed before the loop, which has several ways to skip on.
    // With no children the pointer is null and the count 0, which makes an empty vector.
    const std::vector<Window> topLevels(children, children + count);
    if (children)
        XFree(children);
    for (const Window topLevel : topLevels) {
        XWindowAttributes attributes{};
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
        // not counted as application windows. The attributes call fails for a window closed since
        // the list was taken.
        if (!XGetWindowAttributes(Connection, topLevel, &attributes) ||
            attributes.override_redirect || attributes.map_state != IsViewable)
            continue;
        const auto client = ClientOf(topLevel);
        // The frame being viewable does not prove that the client inside it is, so the client is
        // checked as well.
        if (!client || !IsMapped(*client))
            continue;
        const auto names = WmClass(*client);
        if (names && (EqualsIgnoringCase(names->first, wmClass) ||
                      EqualsIgnoringCase(names->second, wmClass)))
            result.push_back(*client);
    }
    return result;
}

// With several matches the first one found wins, which is the lowest in the stack. The result of
// WaitUntil can be ignored, as found stays empty on a timeout.
std::optional<WindowId> XSession::WaitForWindow(std::string_view wmClass, Milliseconds timeout) {
    std::optional<WindowId> found;
    WaitUntil(
        [&] {
            const auto windows = FindWindows(wmClass);
            if (!windows.empty())
                found = windows.front();
            return found.has_value();
        },
        timeout);
    return found;
}

// Waits for exactly count windows, not at least that many. With count 0 it waits until none is
// left and returns an empty vector, which differs from the empty optional of a timeout.
std::optional<std::vector<WindowId>>
XSession::WaitForWindowCount(std::string_view wmClass, size_t count, Milliseconds timeout) {
    std::vector<WindowId> windows;
    if (WaitUntil(
            [&] {
                windows = FindWindows(wmClass);
                return windows.size() == count;
            },
            timeout))
        return windows;
    return std::nullopt;
}

// Tells apart windows of one class that belong to different processes. A window without
// _NET_WM_PID has an empty optional, which equals no pid, so it is passed over.
std::optional<WindowId> XSession::WaitForWindowOfPid(std::string_view wmClass, pid_t pid,
                                                     Milliseconds timeout) {
    std::optional<WindowId> found;
    WaitUntil(
        [&] {
            for (const WindowId window : FindWindows(wmClass)) {
                if (WindowPid(window) == pid) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

// True for an unmapped window as well, unlike IsMapped, which also needs the window and all its
// ancestors to be mapped.
bool XSession::Exists(WindowId window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(Connection, window, &attributes) != 0;
}

bool XSession::IsMapped(WindowId window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(Connection, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// Gone means no longer viewable: a destroyed window counts, and so does one that was merely hidden
// or minimized. Exists tells these apart.
bool XSession::WaitForGone(WindowId window, Milliseconds timeout) {
    return WaitUntil([&] { return !IsMapped(window); }, timeout);
}

// WM_CLASS holds two strings, each ended by a NUL: "xterm\0XTerm\0" gives the pair xterm and
// XTerm.
std::optional<std::pair<std::string, std::string>> XSession::WmClass(WindowId window) {
    const auto data = ReadProperty(Connection, window, XA_WM_CLASS);
    if (!data || data->Format != 8)
        return std::nullopt;
    const std::string& bytes = data->Bytes;
    const auto split = bytes.find('\0');
    std::string instance = bytes.substr(0, split);
    std::string className;
    // Without any NUL the whole value is the instance name and the class stays empty. The second
    // cut drops the final NUL and whatever follows it.
    if (split != std::string::npos) {
        className = bytes.substr(split + 1);
        className = className.substr(0, className.find('\0'));
    }
    return std::pair{instance, className};
}

// Prefers the UTF-8 name and falls back to the older property only when the first is missing or
// unreadable; an empty _NET_WM_NAME is still an answer.
std::optional<std::string> XSession::Caption(WindowId window) {
    if (auto name = TextProperty(window, "_NET_WM_NAME"))
        return name;
    return TextProperty(window, "WM_NAME");
}

// A window without a caption never matches, not even an empty expected text, because an empty
// optional differs from every string.
bool XSession::WaitForCaption(WindowId window, std::string_view expected, Milliseconds timeout) {
    return WaitUntil([&] { return Caption(window) == expected; }, timeout);
}

std::optional<pid_t> XSession::WindowPid(WindowId window) {
    const auto values = CardinalProperty(window, "_NET_WM_PID", XA_CARDINAL);
    if (values.empty())
        return std::nullopt;
    return static_cast<pid_t>(values[0]);
}

std::optional<Bounds> XSession::ClientBounds(WindowId window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(Connection, window, &attributes))
        return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which is the frame once a manager has
    // reparented the window. Translating the client's own corner 0, 0 to the root gives screen
    // coordinates either way.
    if (!XTranslateCoordinates(Connection, window, Root(), 0, 0, &x, &y, &child))
        return std::nullopt;
    return Bounds{x, y, attributes.width, attributes.height};
}

// The property lists left, right, top and bottom, and the values are passed on in that order.
// Without a manager, or before it has set the property, the result is a default FrameExtents.
FrameExtents XSession::Extents(WindowId window) {
    const auto values = CardinalProperty(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (values.size() < 4)
        return {};
    return FrameExtents{static_cast<int>(values[0]), static_cast<int>(values[1]),
                        static_cast<int>(values[2]), static_cast<int>(values[3])};
}

// Adds the frame to the client area. A client at 105, 130 of 400 by 300 with extents of 5 left, 5
// right, 30 top and 5 bottom gives left 100, top 100, width 410 and height 335.
std::optional<Bounds> XSession::OuterBounds(WindowId window) {
    auto bounds = ClientBounds(window);
    if (!bounds)
        return std::nullopt;
    const FrameExtents extents = Extents(window);
    return Bounds{bounds->Left - extents.Left, bounds->Top - extents.Top,
                  bounds->Width + extents.Left + extents.Right,
                  bounds->Height + extents.Top + extents.Bottom};
}

// Compares the frame's outer bounds, all four values exactly. A window that no longer exists has
// no bounds and so runs into the timeout.
bool XSession::WaitForBounds(WindowId window, const Bounds& expected, Milliseconds timeout) {
    return WaitUntil([&] { return OuterBounds(window) == expected; }, timeout);
}

bool XSession::WaitForBounds(WindowId window, const std::function<bool(const Bounds&)>& predicate,
                             Milliseconds timeout) {
    return WaitUntil(
        [&] {
            const auto bounds = OuterBounds(window);
            return bounds && predicate(*bounds);
        },
        timeout);
}

std::vector<std::string> XSession::WmStates(WindowId window) {
    std::vector<std::string> names;
    for (const unsigned long atom : CardinalProperty(window, "_NET_WM_STATE", XA_ATOM)) {
        // An atom the server cannot name gives null and is left out, so the list may be shorter
        // than the property.
        if (char* name = XGetAtomName(Connection, atom)) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

bool XSession::IsAbove(WindowId window) {
    const auto states = WmStates(window);
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE") != states.end();
}

// Only asks: the window manager receives the message and passes the wish on to the program, which
// may take its time or refuse. Follow it with WaitForGone where the outcome matters.
void XSession::RequestClose(WindowId window) {
    // wmctrl -c sends exactly this: no timestamp, no source indication.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = Connection;
    event.xclient.window = window;
    event.xclient.message_type = Intern("_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    // The event goes to the root window with the masks a window manager selects there; sent to the
    // window itself it would not reach the manager.
    XSendEvent(Connection, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(Connection);
}

// Position and size are independent, and whichever is empty is left unchanged. The call returns
// once the request is sent, so a caller has to wait for the new bounds, for instance with
// WaitForBounds.
void XSession::SendMoveResize(WindowId window, std::optional<std::pair<int, int>> position,
                              std::optional<std::pair<int, int>> size) {
    // Nobody would read the message without a manager, so the server is asked directly. There is
    // no frame then, and client and outer corner are the same but for the window's border.
    if (!HasWindowManager()) {
        if (position)
            XMoveWindow(Connection, window, position->first, position->second);
        if (size)
            XResizeWindow(Connection, window, static_cast<unsigned>(size->first),
                          static_cast<unsigned>(size->second));
        XFlush(Connection);
        return;
    }
    // North-west gravity makes x, y the frame's outer corner; the size is the client's; source
    // indication 2 (a pager) is obeyed without focus-stealing checks.
    long flags = NorthWestGravity | (2L << 12);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.send_event = True;
    event.xclient.display = Connection;
    event.xclient.window = window;
    event.xclient.message_type = Intern("_NET_MOVERESIZE_WINDOW");
    event.xclient.format = 32;
    if (position) {
        // Bits 8 and 9 say that x and y are present, bits 10 and 11 below do the same for width
        // and height. A field whose bit is clear is ignored, so its zero does no harm.
        flags |= (1L << 8) | (1L << 9);
        event.xclient.data.l[1] = position->first;
        event.xclient.data.l[2] = position->second;
    }
    if (size) {
        flags |= (1L << 10) | (1L << 11);
        event.xclient.data.l[3] = size->first;
        event.xclient.data.l[4] = size->second;
    }
    // Stored last, when the presence bits are complete: a move alone sends 0x2301, a resize alone
    // 0x2C01.
    event.xclient.data.l[0] = flags;
    XSendEvent(Connection, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(Connection);
}

void XSession::MoveTo(WindowId window, int left, int top) {
    SendMoveResize(window, std::pair{left, top}, std::nullopt);
}

// Takes the outer size, the one OuterBounds reports, while the message wants the client's. For a
// width of 410 with 5 on each side it asks for 400.
void XSession::ResizeTo(WindowId window, int width, int height) {
    const FrameExtents extents = Extents(window);
    SendMoveResize(
        window, std::nullopt,
        std::pair{width - extents.Left - extents.Right, height - extents.Top - extents.Bottom});
}

void XSession::Click(WindowId window, int x, int y) {
    // xdotool uses a connection of its own, so requests still buffered on this one must be sent
    // first or the click could overtake them.
    XFlush(Connection);
    ProcessOptions options;
    // The coordinates are relative to the window's own corner, not to its frame or the screen;
    // button 1 is the left one.
    options.Argv = {"xdotool",         "mousemove",       "--window", std::to_string(window),
                    std::to_string(x), std::to_string(y), "click",    "1"};
    options.Environment["DISPLAY"] = DisplayString(Connection);
    const ExitStatus status = RunToEnd(options, 5s);
    if (status != ExitStatus{0, 0})
        throw std::runtime_error("xdotool click failed: " + Describe(status));
}

void XSession::PressKey(const std::string& keys) {
    XFlush(Connection);
    ProcessOptions options;
    // No window is named, so the keys go to whichever has the focus; a test has to give its window
    // the focus first. Modifiers that are held down are released for the duration of the key
    // press.
    options.Argv = {"xdotool", "key", "--clearmodifiers", keys};
    options.Environment["DISPLAY"] = DisplayString(Connection);
    const ExitStatus status = RunToEnd(options, 5s);
    if (status != ExitStatus{0, 0})
        throw std::runtime_error("xdotool key failed: " + Describe(status));
}

// In a network of its own every Xvfb finds display 0 free, as X's abstract sockets are per
// network, but the keymap each compiles is written to a file named after its display number in a
// folder all share: servers started at once then fail on each other's keymap. There a number is
// claimed with a lock that the system drops when the test ends, however it ends; on the machine's
// network -displayfd chooses.
VirtualDisplay::NumberClaim::NumberClaim() {
    if (CurrentNetwork() != Network::Own)
        return;
    for (int number = 100; number < 1000; ++number) {
        const std::string path = "/tmp/sorvhelp-display-" + std::to_string(number) + ".lock";
        // A flock lasts until every descriptor of the same open file is closed. Close-on-exec
        // keeps programs the test starts from inheriting it and holding the number after the test
        // has ended.
        const int lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (lock < 0)
            continue;
        // Without LOCK_NB the call would wait for the other test to finish; this way a taken
        // number fails at once and the loop tries the next.
        if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
            Lock = lock;
            Number = number;
            return;
        }
        close(lock);
    }
    throw std::runtime_error("no display number between 100 and 999 is free");
}

// Closing drops the lock but leaves the file in place. Removing it could let one test lock the old
// file and another a new one of the same name, both claiming the same number.
VirtualDisplay::NumberClaim::~NumberClaim() {
    if (Lock >= 0)
        close(Lock);
}

VirtualDisplay::VirtualDisplay(const DisplayOptions& options)
    : Scratch(std::make_unique<TempFolder>("sorvhelp-xvfb-")) {
    int displayPipe[2];
    // Both ends are close-on-exec so that neither leaks into unrelated programs; the write end is
    // passed to Xvfb explicitly through InheritedFds.
    if (pipe2(displayPipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + strerror(errno));
    ProcessOptions server;
    // With -noreset the server keeps its state when the last client disconnects; otherwise it
    // would start afresh, and atoms and properties would be lost.
    server.Argv = {"Xvfb",
                   "-displayfd",
                   std::to_string(displayPipe[1]),
                   "-screen",
                   "0",
                   std::to_string(options.Width) + "x" + std::to_string(options.Height) + "x" +
                       std::to_string(options.Depth),
                   "-nolisten",
                   "tcp",
                   "-noreset"};
    // The display number goes right after the program name, as in "Xvfb :100 -displayfd". The
    // server still reports it through the pipe, so both cases share the reading below.
    if (Claim.Number >= 0)
        server.Argv.insert(server.Argv.begin() + 1, ":" + std::to_string(Claim.Number));
    server.InheritedFds = {displayPipe[1]};
    server.OutputFile = options.LogFile;
    try {
        Server = Process(server);
    } catch (...) {
        close(displayPipe[0]);
        close(displayPipe[1]);
        throw;
    }
    // The test's own copy of the write end has to go: while it is open, read would not report end
    // of file if Xvfb dies, and the loop would sit out the whole timeout.
    close(displayPipe[1]);

    // Xvfb writes the number followed by a newline once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + options.StartTimeout;
    // The number may arrive in pieces, such as "10" and then "0\n", so reading goes on up to the
    // newline. The time left is worked out anew each round, which keeps the total within
    // StartTimeout.
    while (number.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waitFor{displayPipe[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&waitFor, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[32];
        const ssize_t got = read(displayPipe[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(displayPipe[0]);
    number = Trim(number);
    // Also catches a server that ended or timed out without writing anything, and keeps text that
    // is not a number away from stoi.
    if (number.empty() || !std::all_of(number.begin(), number.end(), ::isdigit))
        throw std::runtime_error("Xvfb did not report a display number");
    DisplayNumber = std::stoi(number);
    DisplayName = ":" + number;
    Session = std::make_unique<XSession>(DisplayName);

    if (!options.WindowManager)
        return;
    const auto configHome = Scratch->MakeDir("config");
    Scratch->MakeDir("config/openbox");
    WriteFile(configHome / "openbox/rc.xml", OpenboxConfiguration);
    WriteFile(configHome / "openbox/menu.xml", OpenboxMenu);
    ProcessOptions manager;
    manager.Argv = {"openbox", "--config-file", (configHome / "openbox/rc.xml").string()};
    // Both configuration variables point into the scratch folder, so neither the user's nor the
    // system's Openbox settings can change how a test behaves.
    manager.Environment = {{"DISPLAY", DisplayName},
                           {"XDG_CONFIG_HOME", configHome.string()},
                           {"XDG_CONFIG_DIRS", configHome.string()},
                           {"XDG_CACHE_HOME", Scratch->MakeDir("cache").string()},
                           {"XDG_DATA_HOME", Scratch->MakeDir("data").string()}};
    manager.OutputFile = options.LogFile;
    WindowManager = Process(manager);
    // What remains of the start time, but at least a second, so that a slow server start does not
    // leave the manager without a chance: with 200 ms left it still gets 1000.
    const auto left = [&] {
        return std::max(Milliseconds(1000), std::chrono::duration_cast<Milliseconds>(
                                                deadline - std::chrono::steady_clock::now()));
    };
    // The wait also ends when openbox exits, which saves the rest of the timeout on a failed
    // start. That is why IsRunning is asked again afterwards: it tells the two outcomes apart.
    if (!WaitUntil([this] { return Session->HasWindowManager() || !WindowManager.IsRunning(); },
                   left()) ||
        !WindowManager.IsRunning() || !WaitUntilManaging(left()))
        throw std::runtime_error("openbox did not become ready on " + DisplayName);
}

bool VirtualDisplay::WaitUntilManaging(Milliseconds timeout) {
    // Openbox announces itself before it handles map requests, and one arriving in between is
    // lost; a window of ours that it frames (WM_STATE set) shows that it manages new windows.
    Display* display = Session->Raw();
    const ::Atom wmState = XInternAtom(display, "WM_STATE", False);
    return WaitUntil(
        [&] {
            // Every attempt creates a new window, since a map request that was lost is not
            // repeated for the old one. The probe has no WM_CLASS, so FindWindows does not return
            // it.
            const Window window =
                XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
            XMapWindow(display, window);
            // Waits until the server has processed the requests, so that the 300 ms below are not
            // spent on a window that is still in the output buffer.
            XSync(display, False);
            const bool managed = WaitUntil(
                [&] { return ReadProperty(display, window, wmState).has_value(); }, 300ms, 10ms);
            XDestroyWindow(display, window);
            // Makes sure the server has destroyed the probe before the next attempt or the return
            // to the test.
            XSync(display, False);
            return managed;
        },
        timeout, 0ms);
}

VirtualDisplay::~VirtualDisplay() {
    // The connection is closed while the server still runs. Losing the server under an open
    // connection is an I/O error, which IgnoreXError does not cover and for which Xlib ends the
    // process.
    Session.reset();
    WindowManager.Kill();
    Server.Kill();
}

// GDK_BACKEND makes GTK programs use this display even in a Wayland session, and NO_AT_BRIDGE
// keeps them from looking for the accessibility bus. The bus path lies in the scratch folder,
// where nothing here creates it.
std::map<std::string, std::string> VirtualDisplay::Environment() const {
    // A session bus address that leads nowhere, so that none is autolaunched (and left running)
    // for a program shown here; one that needs a bus is given its own SessionBus.
    return {{"DISPLAY", DisplayName},
            {"GDK_BACKEND", "x11"},
            {"NO_AT_BRIDGE", "1"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (Scratch->Root() / "no-bus").string()}};
}

} // namespace e2e
