#include "host/host_channel.h"
#include "host/system_message.h"
#include "host/viewer_launch_platform.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace sorvhelp::host {

const char PathListSeparator = ';';
const std::string_view ViewerFileName = "sorvhelp.exe";

bool HasFolderPart(std::string_view name) {
    return name.find_first_of("\\/:") != std::string_view::npos;
}

// As the system's own search does, a name without an extension is looked for as an .exe.
std::vector<std::string> ExecutableNames(std::string_view name) {
    if (name.find('.') == std::string_view::npos) {
        return {std::string(name) + ".exe"};
    }
    return {std::string(name)};
}

bool IsExecutableFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool TargetExists(const std::string& path) {
    return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ProcessRunning(pid_t pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // A process that has ended and been released is not found; one this host may not open
        // still runs.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

namespace {

// The folder of the module that holds this code: the host library when it is a DLL, else the
// program. Read wide, since an install folder need not be in the code page.
std::string FolderOfModule(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::string()
                                           : Utf8FromWide(path.substr(0, separator));
}

std::optional<std::string> Variable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(std::min<DWORD>(length, size));
    return Utf8FromWide(value);
}

} // namespace

ViewerSearch CurrentViewerSearch() {
    ViewerSearch search;
    if (std::optional<std::string> viewer = Variable(L"SORVHELP_VIEWER");
        viewer && !viewer->empty()) {
        search.Override = std::move(viewer);
    }
    search.OwnFolder = FolderOfModule(nullptr);
    HMODULE library = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&CurrentViewerSearch), &library)) {
        if (std::string folder = FolderOfModule(library); folder != search.OwnFolder) {
            search.LibraryFolder = std::move(folder);
        }
    }
    search.PathList = Variable(L"PATH").value_or("");
    return search;
}

namespace {

// The name of the object that says a viewer for the folder lives: its full path, in capitals as
// the file system compares names, hashed (FNV-1a) into a name of the session.
std::wstring StartedViewerName(std::string_view dataDir) {
    std::wstring path = WideFrom(dataDir, CP_ACP);
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length > 0 && length < full.size()) {
        path.assign(full.data(), length);
    }
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    std::uint64_t hash = 14695981039346656037ULL;
    for (const wchar_t c : path) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ULL;
    }
    std::wstring name = L"Local\\SorvHelp-viewer-";
    for (int shift = 60; shift >= 0; shift -= 4) {
        name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    }
    return name;
}

// A started viewer's end, read from its process.
class ProcessWatch : public ViewerWatch {
  public:
    explicit ProcessWatch(HANDLE process) : Process(process) {}
    ~ProcessWatch() override { CloseHandle(Process); }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    std::string Ended() override {
        DWORD status = 0;
        if (WaitForSingleObject(Process, 0) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(Process, &status)) {
            return {};
        }
        return "exit status " + std::to_string(status);
    }

  private:
    HANDLE Process;
};

// The caller's environment with the launch's values set, as CreateProcessW takes it: sorted
// "NAME=value" strings, each ended by a zero, the block by another.
std::wstring EnvironmentBlock(const ViewerLaunch& launch) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            // Names such as "=C:" that keep a drive's current folder start with '='.
            const std::wstring name = text.substr(0, text.find(L'=', 1));
            const bool replaced = std::any_of(
                launch.Environment.begin(), launch.Environment.end(), [&](const auto& value) {
                    return _wcsicmp(WideFromUtf8(value.first).c_str(), name.c_str()) == 0;
                });
            if (!replaced) {
                entries.push_back(text);
            }
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : launch.Environment) {
        // The viewer reads its folders in the code page, as the host library names them.
        entries.push_back(WideFromUtf8(name) + L"=" + WideFrom(value, CP_ACP));
    }
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

} // namespace

bool StartedViewerAlive(std::string_view dataDir) {
    const HANDLE alive = OpenEventW(SYNCHRONIZE, FALSE, StartedViewerName(dataDir).c_str());
    if (alive == nullptr) {
        return false;
    }
    CloseHandle(alive);
    return true;
}

StartResult StartViewer(const std::string& executable, const ViewerLaunch& launch) {
    // The application name is given, so the command line is only what the viewer reads as its
    // own name; it takes no arguments.
    const std::wstring application = WideFromUtf8(executable);
    std::wstring commandLine = L"\"" + application + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Detached from the host's console and its Ctrl+C group, inheriting no handle: the viewer
    // outlives the host and holds nothing of it open.
    const DWORD flags =
        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    std::wstring environment;
    if (!launch.Environment.empty()) {
        environment = EnvironmentBlock(launch);
    }
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                        &process)) {
        return {{HostOutcome::StartFailed,
                 "cannot start the viewer " + executable + ": " + SystemMessage(GetLastError()),
                 true},
                false,
                -1};
    }
    // The viewer holds the object that says it lives before it runs, and for as long as it runs;
    // the host's own handle goes at once.
    if (!launch.DataDir.empty()) {
        if (const HANDLE alive =
                CreateEventW(nullptr, TRUE, FALSE, StartedViewerName(launch.DataDir).c_str())) {
            HANDLE inViewer = nullptr;
            DuplicateHandle(GetCurrentProcess(), alive, process.hProcess, &inViewer, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
            CloseHandle(alive);
        }
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return {{},
            true,
            static_cast<pid_t>(process.dwProcessId),
            std::make_shared<ProcessWatch>(process.hProcess)};
}

} // namespace sorvhelp::host
