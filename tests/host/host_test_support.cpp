#include "host_test_support.h"

#include "channel/command_file.h"
#include "channel/presence_marker.h"
#include "common/file_access.h"
#include "common/file_names.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "common/code_pages.h"

#include <windows.h>
#else
#include "support/process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

} // namespace

FakeViewer::FakeViewer(std::string dataDir, std::chrono::milliseconds firstDelay)
    : Path(JoinPath(dataDir, CommandFileName)), StartAt(Clock::now() + firstDelay) {
    int error = 0;
    // Taken on the caller's thread before the worker starts, so the folder is already held when
    // the constructor returns, even while firstDelay keeps commands waiting.
    Hold = FileLock::Acquire(JoinPath(dataDir, ViewerLockName), 0ms, error);
    EXPECT_TRUE(Hold) << "cannot hold " << dataDir << ": " << std::strerror(error);
    // Started last, because Run uses the other fields from its first step.
    Worker = std::thread([this] { Run(); });
}

FakeViewer::~FakeViewer() {
    // Both loops of Run test Stop, so the join is short even when a long first delay has not
    // passed.
    Stop = true;
    Worker.join();
}

std::vector<std::string> FakeViewer::Taken() const {
    // A host sees its command taken once it is renamed, a moment before its text is kept here.
    while (Claiming) {
        std::this_thread::sleep_for(1ms);
    }
    std::lock_guard guard(Lock);
    return Texts;
}

// Does not wait for Claiming as Taken does, so a call just after the command file vanished may
// still give the epoch; calling Taken first closes that gap.
std::chrono::steady_clock::time_point FakeViewer::FirstTakenAt() const {
    std::lock_guard guard(Lock);
    return FirstAt;
}

ComingViewer::ComingViewer(const std::string& dataDir, StartedBy by,
                           std::chrono::milliseconds delay) {
    if (by == StartedBy::Itself) {
        Viewer.emplace(dataDir, delay);
        return;
    }
    int error = 0;
    StartLock = FileLock::Acquire(JoinPath(dataDir, ".HelpStart.lock"), 0ms, error);
    EXPECT_TRUE(StartLock) << "the start lock: error " << error;
    // Copies dataDir and delay, as the thread outlives the constructor's parameters.
    Starter = std::thread([this, dataDir, delay] {
        std::this_thread::sleep_for(delay);
        // The viewer locks the folder before the start lock is dropped, so a host that was waiting
        // for the start lock finds the folder held. The other order would leave a moment with
        // neither held.
        Viewer.emplace(dataDir);
        StartLock.reset();
    });
}

ComingViewer::~ComingViewer() {
    // The thread writes Viewer and StartLock, so it must end before they are destroyed; destroying
    // a joinable std::thread would also end the program.
    if (Starter.joinable()) {
        Starter.join();
    }
}

std::vector<std::string> ComingViewer::Taken() {
    // The join makes Viewer readable here without a mutex. A second call finds nothing to join and
    // goes straight on.
    if (Starter.joinable()) {
        Starter.join();
    }
    return Viewer ? Viewer->Taken() : std::vector<std::string>{};
}

void FakeViewer::Run() {
    // Waits in steps of 1 ms instead of one long sleep, so that Stop can cut the delay short.
    while (!Stop && Clock::now() < StartAt) {
        std::this_thread::sleep_for(1ms);
    }
    while (!Stop) {
        if (!PathExists(Path)) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        // Set before the rename, so whoever sees the command file gone finds either this flag set
        // or the text already kept. Taken relies on that order.
        Claiming = true;
        {
            TemporaryFile taken(Path);
            if (ClaimByRenaming(Path, taken.Path)) {
                FileText text = ReadFileText(taken.Path, CommandTextLimit);
                // Parsed before the text is moved into Texts below.
                const bool closing = ReadHostCommand(text.Text).Command == CloseCommand;
                std::lock_guard guard(Lock);
                if (Texts.empty()) {
                    FirstAt = Clock::now();
                }
                Texts.push_back(std::move(text.Text));
                // As the viewer does, a close is the last command taken, and the folder is let go.
                if (closing) {
                    // Done while Lock is held, so a caller that gets the close text from Taken
                    // finds the folder already let go.
                    Hold.reset();
                    Stop = true;
                }
            }
        }
        Claiming = false;
    }
}

#ifdef _WIN32

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
    // Quotes every argument, so an empty one or one with blanks stays a single argument.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there each is doubled and one more escapes
        // the quote, so one backslash and a quote become three backslashes and a quote. Before
        // other characters they stay as they are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // A trailing run is doubled too, or its last backslash would escape the closing quote.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return towupper(x) == towupper(y); });
}

HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::optional<std::string>>& environment,
                      std::chrono::milliseconds timeout) {
    // Variable names are matched without case, as Windows does.
    std::wstring block;
    wchar_t* const inherited = GetEnvironmentStringsW();
    for (const wchar_t* entry = inherited; *entry != 0; entry += wcslen(entry) + 1) {
        const std::wstring_view variable(entry);
        // The search starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose names
        // begin with an equals sign.
        const std::wstring_view name = variable.substr(0, variable.find(L'=', 1));
        const bool changed =
            std::any_of(environment.begin(), environment.end(), [&](const auto& change) {
                return SameName(WideFromUtf8(change.first), name);
            });
        if (!changed) {
            block.append(variable) += L'\0';
        }
    }
    FreeEnvironmentStringsW(inherited);
    for (const auto& [name, value] : environment) {
        if (value) {
            block += WideFromUtf8(name) + L"=" + WideFromUtf8(*value) + L'\0';
        }
    }
    // Each entry ends in a zero, and one more zero ends the block.
    block += L'\0';
    std::wstring commandLine;
    for (const std::string& argument : argv) {
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(WideFromUtf8(argument));
    }

    TempFolder output;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = OpenInheritable(output.File("out"), GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = OpenInheritable(output.File("err"), GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(
        WideFromUtf8(argv.at(0)).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), nullptr, &startup, &process);
    // Read before the CloseHandle calls, which could replace the error.
    const DWORD startError = GetLastError();
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        CloseHandle(handle);
    }
    ProgramRun run;
    if (!started) {
        ADD_FAILURE() << "cannot start " << argv.at(0) << ": error " << startError;
        return run;
    }
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 255);
        // Termination is asynchronous; waiting for it ensures the child writes nothing more while
        // its output is read. ExitCode stays -1.
        WaitForSingleObject(process.hProcess, INFINITE);
        ADD_FAILURE() << argv.at(0) << " did not end within " << timeout.count() << " ms";
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.ExitCode = static_cast<int>(code);
    }
    CloseHandle(process.hProcess);
    run.Out = output.Read("out");
    run.Err = output.Read("err");
    return run;
}

void AdoptOrphans() {}

bool EndProcess(pid_t pid, std::chrono::milliseconds timeout) {
    const HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    // An id that can no longer be opened counts as a process that ended by itself.
    if (process == nullptr) {
        return true;
    }
    const bool ended =
        WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process, 255);
        WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    return ended;
}

void ReapEnded() {}

#else

ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::optional<std::string>>& environment,
                      std::chrono::milliseconds timeout) {
    TempFolder output;
    ProcessOptions options;
    options.Argv = argv;
    for (const auto& [name, value] : environment) {
        if (value) {
            options.Environment[name] = *value;
        } else {
            options.UnsetEnvironment.push_back(name);
        }
    }
    options.OutputFile = output.File("out");
    options.ErrorFile = output.File("err");
    ProgramRun run;
    try {
        Process process(options);
        if (const std::optional<ExitStatus> status = process.WaitForExit(timeout)) {
            run.ExitCode = status->Code;
        } else {
            process.Kill();
            ADD_FAILURE() << argv.at(0) << " did not end within " << timeout.count() << " ms";
        }
    } catch (const std::runtime_error& error) {
        ADD_FAILURE() << error.what();
        return run;
    }
    run.Out = output.Read("out");
    run.Err = output.Read("err");
    return run;
}

void AdoptOrphans() {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

bool EndProcess(pid_t pid, std::chrono::milliseconds timeout) {
    // waitpid gives 0 while the child runs and -1 when pid is no child of this process; both keep
    // polling until the timeout.
    if (WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, timeout, 1ms)) {
        return true;
    }
    kill(pid, SIGKILL);
    // A viewer whose host still watches it is the watcher's child, which reaps it.
    if (waitpid(pid, nullptr, 0) < 0) {
        // Signal 0 sends nothing and only tests whether the id still exists.
        WaitUntil([&] { return kill(pid, 0) != 0; }, std::chrono::seconds(5));
    }
    return false;
}

void ReapEnded() {
    // Stops at 0 (children left, none ended) and at -1 (no children). It takes the status of any
    // child, so call EndProcess first for a pid whose end matters.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

void WriteScript(const TempFolder& folder, std::string_view name, std::string_view body) {
    folder.Write(name, "#!/bin/sh\n" + std::string(body));
    std::filesystem::permissions(folder.File(name), std::filesystem::perms::owner_all);
}

#endif
