#include "host/host_channel.h"
#include "host/system_message.h"
#include "host/viewer_launch_platform.h"

#include <windows.h>

#include <algorithm>
#include <optional>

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

StartResult StartViewer(const std::string& executable) {
    // The application name is given, so the command line is only what the viewer reads as its
    // own name; it takes no arguments.
    const std::wstring application = WideFromUtf8(executable);
    std::wstring commandLine = L"\"" + application + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Detached from the host's console and its Ctrl+C group, inheriting no handle: the viewer
    // outlives the host and holds nothing of it open.
    const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &process)) {
        return {{HostOutcome::StartFailed,
                 "cannot start the viewer " + executable + ": " + SystemMessage(GetLastError()),
                 true},
                false,
                -1};
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {{}, true, static_cast<pid_t>(process.dwProcessId)};
}

} // namespace sorvhelp::host
