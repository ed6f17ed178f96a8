#pragma once

#include "harness/util.h"
#include "harness/x11.h"

#include <sys/types.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// GLib's GDBusConnection, kept out of this header.
struct _GDBusConnection;

namespace e2e {

struct SessionBusOptions {
    // The user the bus, and whatever it activates, runs as; the test's own when unset. The test's
    // user may connect either way.
    std::optional<uid_t> Uid;
    std::optional<gid_t> Gid;
};

// A private D-Bus session bus: dbus-daemon --fork, which runs in a session of its own, so that
// everything activated on it (the accessibility bus launcher, its dbus-daemon, the registry)
// shares the daemon's session id. The destructor ends every process of that session by process
// id and reaps them. Throws std::runtime_error when the daemon does not start.
class SessionBus {
  public:
    explicit SessionBus(const SessionBusOptions& options = {});
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& Address() const { return BusAddress; }
    pid_t Pid() const { return DaemonPid; }
    // What a program needs to use this bus: DBUS_SESSION_BUS_ADDRESS and a private
    // XDG_RUNTIME_DIR.
    std::map<std::string, std::string> Environment() const;
    // The processes of the bus's session that have not ended, the daemon among them.
    std::vector<pid_t> Processes() const;

  private:
    TempFolder Folder;
    std::string BusAddress;
    pid_t DaemonPid = -1;
};

// A control as a screen reader presents it.
struct AccessibleControl {
    // The AT-SPI role name: "frame", "push button", "document web"...
    std::string Role;
    std::string Name;
    // In screen coordinates.
    Bounds Extents;
    bool operator==(const AccessibleControl&) const = default;
};
std::ostream& operator<<(std::ostream& stream, const AccessibleControl& control);

// What a screen reader finds of one program over AT-SPI, on the accessibility bus of a session
// bus (started there on demand): plain calls on the bus, so that every answer is read afresh. The
// content of web documents is not walked: only the program's own controls. Throws
// std::runtime_error when the accessibility bus cannot be reached.
class ScreenReader {
  public:
    ScreenReader(const SessionBus& bus, pid_t program, Milliseconds timeout = 10s);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // The program's shown controls of any of these roles, in the order of the accessibility tree;
    // hidden ones are not presented to the reader.
    std::vector<AccessibleControl> Controls(std::initializer_list<std::string_view> roles);
    std::vector<AccessibleControl> Controls(std::string_view role) { return Controls({role}); }
    // What the web documents the program shows hold, of any of these roles, in tree order: what a
    // screen reader reads of a page (headings, links).
    std::vector<AccessibleControl> DocumentContent(std::initializer_list<std::string_view> roles);
    // The control that has the keyboard focus, if the program has one.
    std::optional<AccessibleControl> Focus();
    // Whether the focused control is, or holds, a control of this role (and name, when given).
    bool FocusIsOn(std::string_view role, std::string_view name = {});
    // The text a screen reader reads of the shown web document, a line per element that holds
    // text, in the order of its tree; empty without a document.
    std::string DocumentText();
    // Runs the action ("click") of the first shown control of this role and name, as a screen
    // reader's user would; false when there is no such control or action, or the program refuses
    // it.
    bool DoAction(std::string_view role, std::string_view name, std::string_view action = "click");

  private:
    _GDBusConnection* Connection = nullptr;
    pid_t Program;
};

} // namespace e2e
