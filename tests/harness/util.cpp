/*
 * Gives the tests their shared basics: free loopback ports, whole-file reads and writes, user
 * lookup, program copies another user can run, and UTF-8 encoding. FreeTcpPort is the one function
 * here that keeps state between calls, a counter used when CurrentNetwork says that the network is
 * the test's own, so IsolateNetwork has to run before the first port is asked for. Failed writes
 * and binds throw, while a file that does not open or a user not found comes back as an empty
 * optional.
 */
#include "harness/util.h"

#include "harness/network.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace e2e {

namespace {

// Binds fd to 127.0.0.1:port (0 for one the system picks) and gives the port bound, or -1.
int BindLoopback(int fd, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

// The lowest port the system hands out by itself, for binds to port 0 and outgoing connections.
int LowestEphemeralPort() {
    int low = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    // When the file cannot be opened the extraction leaves low alone, so 32768 stands.
    range >> low;
    return low;
}

} // namespace

int FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    int port = -1;
    if (CurrentNetwork() == Network::Own) {
        // Only this test's processes use this network, and none of them is given a port below the
        // ephemeral range by the system: counting up from there, no port is handed out twice.
        static int next = 20000;
        static const int end = LowestEphemeralPort();
        // A number that is taken fails to bind and the loop goes on with the next one on the same
        // socket. With a range starting at 32768 the candidates are 20000 to 32767; once they are
        // used up, the bind to port 0 below takes over.
        while (port < 0 && next < end)
            port = BindLoopback(fd, next++);
    }
    if (port < 0)
        port = BindLoopback(fd, 0);
    // Saved first because close may overwrite errno, which the exception has to report.
    const int error = errno;
    close(fd);
    if (port < 0)
        throw std::system_error(error, std::generic_category(), "bind a port on 127.0.0.1");
    return port;
}

void WriteFile(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream)
        throw std::runtime_error("cannot open for writing: " + path.string());
    stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still
    // seen by the check below.
    stream.close();
    if (!stream)
        throw std::runtime_error("cannot write: " + path.string());
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::optional<UserIds> LookUpUser(const std::string& name) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return UserIds{found->pw_uid, found->pw_gid, found->pw_dir ? found->pw_dir : ""};
}

std::filesystem::path CopyForAnyUser(const std::vector<std::filesystem::path>& files,
                                     const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // The mode given to a new folder is narrowed by the umask; setting it afterwards makes sure
    // that others can enter.
    TempFolder::Chmod(folder, 0755);
    for (const auto& file : files) {
        if (file.empty())
            continue;
        const auto copy = folder / file.filename();
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        TempFolder::Chmod(copy, 0755);
    }
    return folder / files.at(0).filename();
}

// The lead byte tells the length and each following byte carries six bits: 0x20AC becomes E2 82
// AC.
void AppendUtf8(std::string& out, unsigned long codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace e2e
