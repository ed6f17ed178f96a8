#pragma once

#include <string>

namespace e2e {

// How the processes of one test reach the network.
enum class Network {
    // A network namespace of the test's own, with only its loopback interface up: the fixed site
    // ports and every port the test hands out are its alone, and abstract socket names (X's,
    // D-Bus's) are seen only by its own processes.
    Own,
    // The machine's network, shared with whatever else runs there.
    Shared,
};

// Moves this process into a network namespace of its own: as root a new network namespace; else
// a new user namespace that maps the user to itself, holding the new network namespace. Must be
// called before any thread starts, as the first thing in main. When no namespace can be made the
// process stays on the machine's network, and a line on stderr says why.
Network IsolateNetwork();

// What IsolateNetwork gave; Shared when it was not called.
Network CurrentNetwork();

// The network namespace this process started in, as /proc/self/ns/net named it before
// IsolateNetwork ("net:[4026531840]"); empty when it was not called.
const std::string& StartingNetwork();

} // namespace e2e
