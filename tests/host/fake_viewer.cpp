// Stands in for the viewer where a test starts one, on every platform. A compiled program rather
// than a script, since a shell resets some of the state under test (its signal mask) itself, and
// Windows runs no script. What it does is set by the environment:
//   FAKE_VIEWER_RECORD  a file that gets the number of arguments, on one line
//   FAKE_VIEWER_STARTS  a file that gets "started" appended, one line per start
//   FAKE_VIEWER_DATA    a data folder: after FAKE_VIEWER_MARKER_DELAY_MS it is held as a viewer
//                       holds it and the presence marker is raised there, the first command taken
//                       within 3 s is kept in FAKE_VIEWER_TAKEN, then the marker is removed and
//                       the program ends
// Without a data folder it waits ten seconds to be ended. As the viewer does, it lets go of the
// start lock a host hands it once it holds the data folder.
#include "channel/presence_marker.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Written to a temporary file and renamed, so a test never reads it half written.
void WriteWhole(const std::string& path, const std::string& text) {
    const std::string partial = path + ".tmp";
    std::ofstream(partial, std::ios::binary) << text;
    std::error_code ignored;
    std::filesystem::rename(partial, path, ignored);
}

void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

int main(int argc, char**) {
    if (const std::string record = Variable("FAKE_VIEWER_RECORD"); !record.empty()) {
        WriteWhole(record, std::to_string(argc - 1) + "\n");
    }
    if (const std::string starts = Variable("FAKE_VIEWER_STARTS"); !starts.empty()) {
        std::ofstream(starts, std::ios::binary | std::ios::app) << "started\n";
    }
    const std::filesystem::path data = Variable("FAKE_VIEWER_DATA");
    if (data.empty()) {
        Pause(10000);
        return 0;
    }
    Pause(std::atoi(Variable("FAKE_VIEWER_MARKER_DELAY_MS").c_str()));
    DataFolderHold hold(data.string());
    const DataFolderHold::Outcome held = hold.Take();
#ifndef _WIN32
    if (const std::string lock = Variable("SORVHELP_START_LOCK"); !lock.empty()) {
        close(std::atoi(lock.c_str()));
    }
#endif
    if (held == DataFolderHold::Outcome::HeldByAnother) {
        return 0;
    }
    const std::filesystem::path marker = data / "HelpRunning.dat";
    std::ofstream(marker, std::ios::binary).close();
    const std::filesystem::path command = data / "CmdHelp.dat";
    const std::filesystem::path taken = data / ".fake-viewer-taken";
    std::error_code error;
    for (int tick = 0; tick < 300; ++tick) {
        if (std::filesystem::exists(command, error)) {
            std::filesystem::rename(command, taken, error);
            if (!error) {
                std::ifstream in(taken, std::ios::binary);
                const std::string text{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
                in.close();
                std::filesystem::remove(taken, error);
                WriteWhole(Variable("FAKE_VIEWER_TAKEN"), text);
                break;
            }
        }
        Pause(10);
    }
    std::filesystem::remove(marker, error);
    return 0;
}
