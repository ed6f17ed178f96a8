#pragma once

#include "support/test_folders.h"
#include "support/waiting.h"

#include "common/file_access.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Stands in for the viewer: holds the data folder as a viewer does from its start (its lock file
// stays, as a viewer's does), and a thread that, once the first delay has passed, takes every
// command file there as the viewer does (take it by renaming it, read it, delete it) and keeps the
// texts; after a close it takes nothing more and lets go of the folder. The first delay stands for
// a viewer that is still starting.
class FakeViewer {
  public:
    explicit FakeViewer(std::string dataDir,
                        std::chrono::milliseconds firstDelay = std::chrono::milliseconds(0));
    ~FakeViewer();
    FakeViewer(const FakeViewer&) = delete;
    FakeViewer& operator=(const FakeViewer&) = delete;

    std::vector<std::string> Taken() const;
    // When the first file was taken; the epoch while none was.
    std::chrono::steady_clock::time_point FirstTakenAt() const;

  private:
    void Run();

    std::string Path;
    std::optional<FileLock> Hold;
    std::chrono::steady_clock::time_point StartAt;
    mutable std::mutex Lock;
    std::vector<std::string> Texts;
    std::chrono::steady_clock::time_point FirstAt{};
    std::atomic<bool> Stop{false};
    std::atomic<bool> Claiming{false};
    std::thread Worker;
};

// A viewer that takes the data folder a moment after a host's call: one still starting, which
// takes commands once delay has passed, or one that another host is starting, which holds the
// start lock until its viewer holds the folder, delay later.
class ComingViewer {
  public:
    enum class StartedBy { Itself, AnotherHost };
    ComingViewer(const std::string& dataDir, StartedBy by, std::chrono::milliseconds delay);
    ~ComingViewer();
    ComingViewer(const ComingViewer&) = delete;
    ComingViewer& operator=(const ComingViewer&) = delete;

    // The commands the viewer took, once it holds the folder.
    std::vector<std::string> Taken();

  private:
    std::optional<FakeViewer> Viewer;
    std::optional<FileLock> StartLock;
    std::thread Starter;
};

struct ProgramRun {
    int ExitCode = -1; // -1 when the program did not exit normally
    std::string Out;
    std::string Err;
};

// Runs a program to its end with stdin on /dev/null, the environment changed as given (a
// variable mapped to nothing is removed); killed, and reported as a failure, past the timeout.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::optional<std::string>>& environment,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Makes orphaned descendants children of this process, so a test can reap the viewer it had
// started detached (Windows keeps no zombies: nothing to do there).
void AdoptOrphans();

// Waits for a child (adopted or not) to end by itself, killing it past the timeout; whether it
// ended by itself.
bool EndProcess(pid_t pid, std::chrono::milliseconds timeout);

// Reaps every child that has already ended.
void ReapEnded();

#ifndef _WIN32
// Writes an executable shell script.
void WriteScript(const TempFolder& folder, std::string_view name, std::string_view body);
#endif
