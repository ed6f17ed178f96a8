#include "shell/media_place.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

// Removes a folder and everything in it, links themselves rather than what they lead to.
void RemoveTree(const std::string& folder) {
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const gchar* name = g_dir_read_name(dir)) {
            const std::string path = folder + "/" + name;
            if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
                !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
                RemoveTree(path);
            } else {
                g_unlink(path.c_str());
            }
        }
        g_dir_close(dir);
    }
    g_rmdir(folder.c_str());
}

// The sound server's socket where its clients look for it, when one is listening there.
std::string RunningSoundServer() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return {};
    }
    const std::string socket = std::string(runtime) + "/pulse/native";
    return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS) ? "unix:" + socket : std::string();
}

// The folder in which the engine's sandbox keeps what it tells the desktop's portals of each of
// its instances, named after this process; the engine leaves them there.
constexpr char SandboxInstances[] = "/.flatpak";

} // namespace

MediaPlace::MediaPlace() {
    std::string pattern = std::string(g_get_tmp_dir()) + "/sorvhelp-media-XXXXXX";
    if (g_mkdtemp_full(pattern.data(), 0700) != nullptr) {
        Path = pattern;
    }
    // Without a folder the files are asked for where nothing can be made.
    const std::string folder = Path.empty() ? std::string("/nonexistent") : Path;
    // Without a runtime folder the libraries fall back on the user's cache folder for their
    // sockets and shared memory (dconf, the engine's sandbox); this folder serves in its place.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((runtime == nullptr || *runtime == '\0') && !Path.empty()) {
        g_setenv("XDG_RUNTIME_DIR", Path.c_str(), TRUE);
        OwnRuntime = true;
    }
    // The plugin registry is made at the first media file, in the folder.
    g_setenv("GST_REGISTRY", (folder + "/gstreamer-registry.bin").c_str(), TRUE);
    g_setenv("GST_REGISTRY_1_0", (folder + "/gstreamer-registry.bin").c_str(), TRUE);
    // The sound server's client would make its runtime folder, its configuration folder and a
    // cookie; a server already running is named, so that no runtime folder is needed to find it
    // and none is started.
    g_setenv("PULSE_RUNTIME_PATH", (folder + "/pulse").c_str(), TRUE);
    g_setenv("PULSE_STATE_PATH", (folder + "/pulse").c_str(), TRUE);
    g_setenv("PULSE_CONFIG_PATH", (folder + "/pulse").c_str(), TRUE);
    if (std::getenv("PULSE_COOKIE") == nullptr) {
        const std::string cookie = std::string(g_get_user_config_dir()) + "/pulse/cookie";
        g_setenv("PULSE_COOKIE",
                 g_file_test(cookie.c_str(), G_FILE_TEST_IS_REGULAR)
                     ? cookie.c_str()
                     : (folder + "/pulse/cookie").c_str(),
                 TRUE);
    }
    if (const std::string server = RunningSoundServer();
        !server.empty() && std::getenv("PULSE_SERVER") == nullptr) {
        g_setenv("PULSE_SERVER", server.c_str(), TRUE);
    }
}

MediaPlace::~MediaPlace() {
    if (!OwnRuntime) {
        const std::string instances = std::string(g_get_user_runtime_dir()) + SandboxInstances;
        const std::string mine = "webkit-" + std::to_string(getpid()) + "-";
        if (GDir* dir = g_dir_open(instances.c_str(), 0, nullptr)) {
            while (const gchar* name = g_dir_read_name(dir)) {
                if (std::string_view(name).starts_with(mine)) {
                    RemoveTree(instances + "/" + name);
                }
            }
            g_dir_close(dir);
        }
    }
    if (!Path.empty()) {
        RemoveTree(Path);
    }
}
