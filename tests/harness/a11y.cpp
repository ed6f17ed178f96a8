/*
 * Starts a private D-Bus session bus for a test and reads a program's accessibility tree over it
 * the way a screen reader does. The session bus is asked for the address of the accessibility bus,
 * and queries then go over a separate connection to that second bus. A search starts at the
 * registry's root, keeps the applications whose bus connection belongs to the wanted process, and
 * walks their nodes depth first with a callback that either picks one or collects as it goes.
 * Nothing is cached, so each search sees the tree as it is then. The bus must outlive its readers,
 * because its end kills the processes in the daemon's session.
 */
#include "harness/a11y.h"

#include "common/process_status.h"
#include "support/process.h"

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// State is the kernel's one-letter process state. 'Z' marks a zombie, which can be reaped but no
// longer signalled to any effect.
struct ProcessEntry {
    pid_t Pid;
    char State;
};

// Every process whose session id is session, zombies included, from /proc/PID/stat.
std::vector<ProcessEntry> ProcessesOfSession(pid_t session) {
    std::vector<ProcessEntry> found;
    std::error_code error;
    // The error code makes a /proc that cannot be opened give an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes. The test also keeps std::stoi below
        // from meeting a name such as "self", on which it would throw.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        const int pid = std::stoi(name);
        // A process may end between the listing and this read, so a missing status just leaves it
        // out.
        const std::optional<ProcessStatus> status = ReadProcessStatus(pid);
        if (status && status->Session == session) {
            found.push_back({pid, status->State});
        }
    }
    return found;
}

// Gives the account name for a uid and throws when there is none. The strings of entry point into
// buffer, so the name is copied into the returned string before buffer goes.
std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r returns 0 with a null result when the uid is simply unknown, so both the return
    // value and found have to be checked.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        throw std::runtime_error("no user name for uid " + std::to_string(uid));
    }
    return found->pw_name;
}

// Ends every process of the session: SIGTERM, then SIGKILL for those that outlast a grace period.
// The ones that were orphaned to this process (their subreaper) are reaped here.
void EndSession(pid_t session) {
    // The clock starts before the first pass. Until 3 s have gone by, each pass, about 10 ms
    // apart, sends SIGTERM again, which also reaches processes started in the meantime; later
    // passes send SIGKILL. After 10 s the wait gives up without reporting it. The session id must
    // be a real one, since 0 would select processes that have nothing to do with the test.
    const auto start = std::chrono::steady_clock::now();
    WaitUntil(
        [&] {
            const bool late = std::chrono::steady_clock::now() - start > 3s;
            const std::vector<ProcessEntry> members = ProcessesOfSession(session);
            for (const ProcessEntry& member : members) {
                if (member.State == 'Z') {
                    // WNOHANG keeps this from blocking. A zombie with another parent cannot be
                    // reaped here and stays in the list until that parent collects it.
                    waitpid(member.Pid, nullptr, WNOHANG);
                } else {
                    kill(member.Pid, late ? SIGKILL : SIGTERM);
                }
            }
            // The list was taken before the signals were sent, so success takes a later pass that
            // finds the session empty.
            return members.empty();
        },
        10s, 10ms);
}

// Busconfig for a private session bus that the test's own user may use too, whoever runs it.
std::string BusConfiguration(const std::string& testUser) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <include>/usr/share/dbus-1/session.conf</include>\n"
           "  <policy context=\"default\"><allow user=\"" +
           testUser +
           "\"/></policy>\n"
           "</busconfig>\n";
}

// Drops one GObject reference. unique_ptr does not call its deleter for a null pointer, so a
// failed GLib call can be stored as it is.
struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T> using Ref = std::unique_ptr<T, Unref>;

// The same for GVariant, which is not a GObject and has its own reference count.
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Where a call's error goes: each use clears the previous one. A failed call's result (empty,
// nothing, false) is what the harness goes by.
class ErrorSink {
  public:
    ~ErrorSink() { g_clear_error(&Error); }
    // GLib wants the error pointer to be null when a call begins, so the old error is freed before
    // the address is handed out. Message therefore has to be read before the sink is passed to
    // another call.
    operator GError**() {
        g_clear_error(&Error);
        return &Error;
    }
    std::string Message() const { return Error ? Error->message : ""; }

  private:
    GError* Error = nullptr;
};

// A connection made from a bare address needs both flags: one to authenticate as the client side,
// the other to say hello to the bus and get a unique name, without which no calls can be routed.
constexpr auto BusFlags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
// The limit for one call, not for a whole search. A walk makes several calls per node, so a
// program that has stopped answering can hold it up for much longer.
constexpr int CallTimeoutMs = 3000;

// Asks the session bus for the accessibility bus, which org.a11y.Bus starts on demand.
std::string AccessibilityBusAddress(const std::string& sessionBus, Milliseconds timeout) {
    ErrorSink error;
    Ref<GDBusConnection> session{g_dbus_connection_new_for_address_sync(
        sessionBus.c_str(), BusFlags, nullptr, nullptr, error)};
    if (!session) {
        throw std::runtime_error("cannot connect to " + sessionBus + ": " + error.Message());
    }
    // The timeout is the caller's rather than CallTimeoutMs, because the reply may have to wait
    // for the service to start.
    const Variant reply{g_dbus_connection_call_sync(
        session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout.count()), nullptr,
        error)};
    // The session bus was needed for this one question. Closing passes no error sink, so the
    // message of a failed GetAddress is still there for the exception below.
    g_dbus_connection_close_sync(session.get(), nullptr, nullptr);
    if (!reply) {
        throw std::runtime_error("no accessibility bus: " + error.Message());
    }
    const gchar* address = nullptr;
    // "&s" lends a pointer into reply instead of copying. The returned string is built from it
    // before reply is released.
    g_variant_get(reply.get(), "(&s)", &address);
    return address;
}

// An accessible object: the bus name of the program that serves it and its object path.
struct Node {
    std::string Name;
    std::string Path;
};

// Makes one blocking call on a node and gives null on any failure, including a reply whose type is
// not replyType. Callers can therefore unpack a non-null reply with the matching format without
// checking it again. A freshly made parameters value is floating and is consumed by the call, so
// it must not be put in a Variant as well.
Variant Call(GDBusConnection* bus, const Node& node, const char* interface, const char* method,
             GVariant* parameters, const char* replyType) {
    ErrorSink error;
    return Variant{g_dbus_connection_call_sync(
        bus, node.Name.c_str(), node.Path.c_str(), interface, method, parameters,
        G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs, nullptr, error)};
}

// Reads a property and takes it out of its "v" wrapper. The type inside is whatever the program
// sent, so callers check it before they read it.
Variant Property(GDBusConnection* bus, const Node& node, const char* interface, const char* name) {
    const Variant reply = Call(bus, node, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, name), "(v)");
    if (!reply) {
        return nullptr;
    }
    GVariant* value = nullptr;
    // Unpacking "v" gives a new reference, which the returned Variant then owns.
    g_variant_get(reply.get(), "(v)", &value);
    return Variant{value};
}

// From the role's number, as libatspi names it: the web engine answers GetRoleName with nothing.
std::string RoleOf(GDBusConnection* bus, const Node& node) {
    const Variant reply =
        Call(bus, node, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole", nullptr, "(u)");
    // This value stays when the call fails, so such a node gets libatspi's name for the invalid
    // role instead of an error.
    guint32 role = ATSPI_ROLE_INVALID;
    if (reply) {
        g_variant_get(reply.get(), "(u)", &role);
    }
    gchar* name = atspi_role_get_name(static_cast<AtspiRole>(role));
    const std::string result = name ? name : "";
    g_free(name);
    return result;
}

// An unnamed node, a failed call and a property of the wrong type all give an empty string.
std::string NameOf(GDBusConnection* bus, const Node& node) {
    const Variant name = Property(bus, node, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "Name");
    return name && g_variant_is_of_type(name.get(), G_VARIANT_TYPE_STRING)
               ? g_variant_get_string(name.get(), nullptr)
               : "";
}

// Child by child: a toolkit answers GetChildren without the document that another process (the
// web engine) plugs into it.
std::vector<Node> ChildrenOf(GDBusConnection* bus, const Node& node) {
    std::vector<Node> children;
    const Variant count = Property(bus, node, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "ChildCount");
    // A missing or mistyped count is taken as no children, which makes the node a leaf for the
    // walk.
    const int total = count && g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)
                          ? g_variant_get_int32(count.get())
                          : 0;
    for (int i = 0; i < total; ++i) {
        const Variant reply = Call(bus, node, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildAtIndex",
                                   g_variant_new("(i)", i), "((so))");
        const gchar* name = nullptr;
        const gchar* path = nullptr;
        if (reply) {
            g_variant_get(reply.get(), "((&s&o))", &name, &path);
        }
        // A child can vanish between the count and this call, or be answered with the null path.
        // Both are skipped, so the result can be shorter than ChildCount and a position in it need
        // not be the child's index.
        if (reply && std::string_view(path) != ATSPI_DBUS_PATH_NULL) {
            children.push_back({name, path});
        }
    }
    return children;
}

// States arrive as a bit set in 32-bit words, lowest states first. State 40, for example, is in
// word 40 / 32 = 1 at bit 40 % 32 = 8. A failed call or a set too short to hold the word counts as
// the state not being set.
bool HasState(GDBusConnection* bus, const Node& node, AtspiStateType state) {
    const Variant reply =
        Call(bus, node, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState", nullptr, "(au)");
    if (!reply) {
        return false;
    }
    GVariantIter* iterator = nullptr;
    g_variant_get(reply.get(), "(au)", &iterator);
    std::vector<guint32> words;
    guint32 word = 0;
    while (g_variant_iter_next(iterator, "u", &word)) {
        words.push_back(word);
    }
    g_variant_iter_free(iterator);
    const unsigned bit = state;
    return bit / 32 < words.size() && (words[bit / 32] >> (bit % 32) & 1u);
}

// Gathers role, name and place on the screen. A node that does not answer GetExtents keeps the
// zero bounds it starts with.
AccessibleControl Describe(GDBusConnection* bus, const Node& node) {
    AccessibleControl control{RoleOf(bus, node), NameOf(bus, node), {}};
    if (const Variant reply =
            Call(bus, node, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents",
                 g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))")) {
        Bounds& b = control.Extents;
        g_variant_get(reply.get(), "((iiii))", &b.Left, &b.Top, &b.Width, &b.Height);
    }
    return control;
}

// An empty name accepts any name, which also saves the second call.
bool Matches(GDBusConnection* bus, const Node& node, std::string_view role, std::string_view name) {
    return RoleOf(bus, node) == role && (name.empty() || NameOf(bus, node) == name);
}

// Visits node and its descendants depth first until visit returns true; returns whether it did.
// A web document is visited, its content is not.
bool Walk(GDBusConnection* bus, const Node& node, const std::function<bool(const Node&)>& visit,
          int depth = 0, bool intoDocuments = false) {
    // The node is visited before any limit is looked at, so a document itself can be found even
    // when its content is left out.
    if (visit(node)) {
        return true;
    }
    // The depth limit ends the walk in a tree that loops back on itself. Nodes at depth 41 are
    // still visited, but their children are not asked for.
    if (depth > 40 || (!intoDocuments && RoleOf(bus, node) == "document web")) {
        return false;
    }
    for (const Node& child : ChildrenOf(bus, node)) {
        if (Walk(bus, child, visit, depth + 1, intoDocuments)) {
            return true;
        }
    }
    return false;
}

// Asks the bus itself, not the application, which process owns a connection. A name that has left
// the bus gives nothing.
std::optional<pid_t> ProcessOf(GDBusConnection* bus, const std::string& busName) {
    const Variant reply =
        Call(bus, {"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
             "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()), "(u)");
    if (!reply) {
        return std::nullopt;
    }
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    return static_cast<pid_t>(pid);
}

// The first node of the program's registered applications for which visit returns true.
std::optional<Node> FindInProgram(GDBusConnection* bus, pid_t program,
                                  const std::function<bool(const Node&)>& visit,
                                  bool intoDocuments = false) {
    // A callback that always returns false turns the search into a full walk over all the
    // program's applications; Controls and DocumentContent collect that way and ignore the result.
    std::optional<Node> found;
    for (const Node& application :
         ChildrenOf(bus, {ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT})) {
        // An empty optional is unequal to every pid, so an application whose process is unknown is
        // skipped too.
        if (ProcessOf(bus, application.Name) != program) {
            continue;
        }
        if (Walk(
                bus, application,
                [&](const Node& node) {
                    if (visit(node)) {
                        found = node;
                    }
                    return found.has_value();
                },
                0, intoDocuments)) {
            break;
        }
    }
    return found;
}

} // namespace
SessionBus::SessionBus(const SessionBusOptions& options) : Folder("sorvhelp-bus-") {
    // Whatever the daemon activates is orphaned at once; as their subreaper this process can reap
    // them when it ends them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The runtime folder and the configuration are made before ownership changes below, so that a
    // daemon running as another user owns both. Mode 0700 is what XDG_RUNTIME_DIR is required to
    // have.
    const std::filesystem::path runtime = Folder.MakeDir("runtime");
    TempFolder::Chmod(runtime, 0700);
    WriteFile(Folder / "bus.conf", BusConfiguration(UserName(geteuid())));
    if (options.Uid) {
        Folder.ChownTree(*options.Uid, options.Gid.value_or(0));
    }

    ProcessOptions daemon;
    // With --fork the started process ends once the daemon is up, so the daemon's address and pid
    // are only known from what it prints to descriptor 1, here the file started.txt.
    daemon.Argv = {"dbus-daemon",   "--config-file=" + (Folder / "bus.conf").string(),
                   "--fork",        "--print-address=1",
                   "--print-pid=1", "--address=unix:dir=" + Folder.Root().string()};
    // Without a display the accessibility bus launcher publishes its address on no X screen.
    daemon.Environment = {{"XDG_RUNTIME_DIR", runtime.string()}};
    // Addresses inherited from the desktop running the tests would lead activated services to that
    // desktop's buses instead of this one.
    daemon.UnsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                               "AT_SPI_BUS_ADDRESS"};
    daemon.Home = Folder.Root();
    daemon.Uid = options.Uid;
    daemon.Gid = options.Gid;
    daemon.OutputFile = Folder / "started.txt";
    Process starter(daemon);

    std::string output;
    WaitUntil(
        [&] {
            // Each pass reads the file from its beginning. Lines are told apart by form: one
            // starting with "unix:" is the address, one of digits alone is the pid, and others
            // matter only for the error message.
            output = ReadFile(Folder / "started.txt").value_or("");
            std::istringstream lines(output);
            std::string line;
            while (std::getline(lines, line)) {
                if (line.starts_with("unix:")) {
                    BusAddress = line;
                } else if (!line.empty() && std::all_of(line.begin(), line.end(), ::isdigit)) {
                    DaemonPid = std::stoi(line);
                }
            }
            return !BusAddress.empty() && DaemonPid > 0;
        },
        10s);
    // The starter's end kills what is left in its process group, which the daemon leaves only at
    // its setsid.
    const bool daemonStarted =
        DaemonPid > 0 && WaitUntil([this] { return getsid(DaemonPid) == DaemonPid; }, 5s, 1ms);
    starter.WaitForExit(5s);
    // A constructor that throws gets no destructor call, so a daemon that did start has to be
    // ended here.
    if (!daemonStarted || BusAddress.empty()) {
        if (DaemonPid > 0) {
            EndSession(DaemonPid);
        }
        throw std::runtime_error("dbus-daemon did not start: " + output);
    }
}

SessionBus::~SessionBus() {
    // A constructed bus has a pid above 0, so this is a real session. Services the daemon
    // activated are ended with it as long as they stayed in its session, and this happens before
    // Folder is destroyed.
    EndSession(DaemonPid);
}

// What a program needs in its environment to use this bus. The runtime folder is the one the
// daemon was given.
std::map<std::string, std::string> SessionBus::Environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", BusAddress},
            {"XDG_RUNTIME_DIR", (Folder / "runtime").string()}};
}

// Zombies are left out, since they have ended and only wait to be reaped.
std::vector<pid_t> SessionBus::Processes() const {
    std::vector<pid_t> running;
    for (const ProcessEntry& entry : ProcessesOfSession(DaemonPid)) {
        if (entry.State != 'Z') {
            running.push_back(entry.Pid);
        }
    }
    return running;
}

std::ostream& operator<<(std::ostream& stream, const AccessibleControl& control) {
    return stream << control.Role << " \"" << control.Name << "\" " << control.Extents;
}

// The timeout covers only the question for the accessibility bus. The program need not have
// registered yet, since it is looked up afresh in each search.
ScreenReader::ScreenReader(const SessionBus& bus, pid_t program, Milliseconds timeout)
    : Program(program) {
    const std::string address = AccessibilityBusAddress(bus.Address(), timeout);
    ErrorSink error;
    Connection =
        g_dbus_connection_new_for_address_sync(address.c_str(), BusFlags, nullptr, nullptr, error);
    if (!Connection) {
        throw std::runtime_error("cannot connect to the accessibility bus " + address + ": " +
                                 error.Message());
    }
}

ScreenReader::~ScreenReader() {
    // The connection was opened for this reader alone, so closing it disturbs no other user of the
    // bus. It has to be closed before the last reference is dropped.
    g_dbus_connection_close_sync(Connection, nullptr, nullptr);
    g_object_unref(Connection);
}

std::vector<AccessibleControl>
ScreenReader::Controls(std::initializer_list<std::string_view> roles) {
    std::vector<AccessibleControl> controls;
    FindInProgram(Connection, Program, [&](const Node& node) {
        // The role is compared first, so the state is asked only of nodes with a wanted role.
        // Hidden controls are left out, and the order is that of the depth-first walk.
        if (std::find(roles.begin(), roles.end(), RoleOf(Connection, node)) != roles.end() &&
            HasState(Connection, node, ATSPI_STATE_SHOWING)) {
            controls.push_back(Describe(Connection, node));
        }
        return false;
    });
    return controls;
}

// Walks the program with its web documents opened up. Unlike Controls it does not ask for the
// showing state, so content scrolled out of view is included.
std::vector<AccessibleControl>
ScreenReader::DocumentContent(std::initializer_list<std::string_view> roles) {
    std::vector<AccessibleControl> content;
    FindInProgram(
        Connection, Program,
        [&](const Node& node) {
            if (std::find(roles.begin(), roles.end(), RoleOf(Connection, node)) != roles.end()) {
                content.push_back(Describe(Connection, node));
            }
            return false;
        },
        true);
    return content;
}

// Gives the first focused node in tree order. Web documents are not entered, so focus on an
// element inside one is not found here.
std::optional<AccessibleControl> ScreenReader::Focus() {
    const auto focused = FindInProgram(Connection, Program, [&](const Node& node) {
        return HasState(Connection, node, ATSPI_STATE_FOCUSED);
    });
    if (!focused) {
        return std::nullopt;
    }
    return Describe(Connection, *focused);
}

bool ScreenReader::FocusIsOn(std::string_view role, std::string_view name) {
    const auto focused = FindInProgram(Connection, Program, [&](const Node& node) {
        return HasState(Connection, node, ATSPI_STATE_FOCUSED);
    });
    // The focused node itself or a descendant may match, so focus on a container counts when the
    // named control is inside it.
    return focused && Walk(Connection, *focused,
                           [&](const Node& node) { return Matches(Connection, node, role, name); });
}

// Reads the first showing document, one line per node that has text of its own, each parent before
// its children. Without such a document the result is empty.
std::string ScreenReader::DocumentText() {
    const auto document = FindInProgram(Connection, Program, [&](const Node& node) {
        return RoleOf(Connection, node) == "document web" &&
               HasState(Connection, node, ATSPI_STATE_SHOWING);
    });
    std::string text;
    // The lambda calls itself, which needs a named std::function captured by reference. It does
    // not go through Walk, so a document nested in the page is read as well.
    std::function<void(const Node&, int)> read = [&](const Node& node, int depth) {
        // From offset 0 to -1 means the whole text. Nodes without the text interface fail the call
        // and add nothing, but their children are still read.
        if (const Variant reply = Call(Connection, node, ATSPI_DBUS_INTERFACE_TEXT, "GetText",
                                       g_variant_new("(ii)", 0, -1), "(s)")) {
            const gchar* part = "";
            g_variant_get(reply.get(), "(&s)", &part);
            // A child element stands in its parent's text as the object replacement character.
            std::string own = part;
            // The character takes three bytes in UTF-8. A paragraph "See X now" whose X is a link
            // named by its text "Index" thus gives "See  now", with both spaces kept, and then
            // "Index" on the next line.
            for (std::size_t at; (at = own.find("\xEF\xBF\xBC")) != std::string::npos;) {
                own.erase(at, 3);
            }
            if (!own.empty()) {
                text += own + "\n";
            }
        }
        if (depth < 40) {
            for (const Node& child : ChildrenOf(Connection, node)) {
                read(child, depth + 1);
            }
        }
    };
    if (document) {
        for (const Node& child : ChildrenOf(Connection, *document)) {
            read(child, 0);
        }
    }
    return text;
}

// Runs a named action on the first showing control that matches. False can mean no such control,
// no such action, a failed call or a refusal by the program; true is the program's own answer and
// does not show that the effect has taken place.
bool ScreenReader::DoAction(std::string_view role, std::string_view name, std::string_view action) {
    const auto control = FindInProgram(Connection, Program, [&](const Node& node) {
        return Matches(Connection, node, role, name) &&
               HasState(Connection, node, ATSPI_STATE_SHOWING);
    });
    if (!control) {
        return false;
    }
    const Variant count = Property(Connection, *control, ATSPI_DBUS_INTERFACE_ACTION, "NActions");
    const int actions = count && g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)
                            ? g_variant_get_int32(count.get())
                            : 0;
    // Actions are invoked by index, so the name has to be looked up first. A name that cannot be
    // read stays empty and the search goes on.
    for (int i = 0; i < actions; ++i) {
        const Variant actionName = Call(Connection, *control, ATSPI_DBUS_INTERFACE_ACTION,
                                        "GetName", g_variant_new("(i)", i), "(s)");
        const gchar* text = "";
        if (actionName) {
            g_variant_get(actionName.get(), "(&s)", &text);
        }
        // action is a string_view, so this compares the characters and not the pointers.
        if (text == action) {
            const Variant done = Call(Connection, *control, ATSPI_DBUS_INTERFACE_ACTION, "DoAction",
                                      g_variant_new("(i)", i), "(b)");
            gboolean result = FALSE;
            if (done) {
                g_variant_get(done.get(), "(b)", &result);
            }
            // The first action with the name decides the result; later ones are not tried even
            // when it fails.
            return result;
        }
    }
    return false;
}

} // namespace e2e
