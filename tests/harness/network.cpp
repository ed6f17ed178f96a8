#include "harness/network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace e2e {

namespace {

Network Current = Network::Shared;
std::string Starting;

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

bool BringLoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return up;
}

// A user namespace mapping the user to itself, holding a new network namespace with loopback up.
bool EnterOwnUserAndNetwork(uid_t uid, gid_t gid) {
    return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 &&
           WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map",
                         std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map",
                         std::to_string(gid) + " " + std::to_string(gid) + " 1") &&
           BringLoopbackUp();
}

} // namespace

Network IsolateNetwork() {
    char name[64] = {};
    if (readlink("/proc/self/ns/net", name, sizeof name - 1) > 0)
        Starting = name;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    // Root keeps its own ids (tests run programs as other users), so it makes a network namespace
    // alone or none.
    if (uid == 0) {
        if (unshare(CLONE_NEWNET) != 0) {
            std::fprintf(stderr, "no network of the test's own (%s): it shares the machine's\n",
                         std::strerror(errno));
            return Current = Network::Shared;
        }
        if (!BringLoopbackUp()) {
            std::fprintf(stderr, "cannot bring up the loopback of the test's own network: %s\n",
                         std::strerror(errno));
            _exit(1);
        }
        return Current = Network::Own;
    }
    // A user namespace cannot be left again, and one whose ids are not mapped would run the test
    // as the overflow user: it is tried in a child first.
    const pid_t trial = fork();
    if (trial == 0)
        _exit(EnterOwnUserAndNetwork(uid, gid) ? 0 : 1);
    int status = 0;
    while (trial > 0 && waitpid(trial, &status, 0) < 0 && errno == EINTR) {
    }
    if (trial < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "no network of the test's own (no user namespace can hold one): it "
                             "shares the machine's\n");
        return Current = Network::Shared;
    }
    if (!EnterOwnUserAndNetwork(uid, gid)) {
        std::fprintf(stderr, "cannot set up the test's own network: %s\n", std::strerror(errno));
        _exit(1);
    }
    return Current = Network::Own;
}

Network CurrentNetwork() {
    return Current;
}

const std::string& StartingNetwork() {
    return Starting;
}

} // namespace e2e
