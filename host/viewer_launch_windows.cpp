#include "host/host_channel.h"
#include "host/viewer_launch_platform.h"
#include "host/windows_text.h"

#include <windows.h>

#include <cstdlib>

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
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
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
// program.
std::string FolderOfModule(HMODULE module) {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return {};
    }
    const std::string file(path, length);
    const std::size_t separator = file.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : file.substr(0, separator);
}

} // namespace

ViewerSearch CurrentViewerSearch() {
    ViewerSearch search;
    if (const char* viewer = std::getenv("SORVHELP_VIEWER"); viewer != nullptr && *viewer != 0) {
        search.Override = viewer;
    }
    search.OwnFolder = FolderOfModule(nullptr);
    HMODULE library = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&CurrentViewerSearch), &library)) {
        if (std::string folder = FolderOfModule(library); folder != search.OwnFolder) {
            search.LibraryFolder = std::move(folder);
        }
    }
    const char* path = std::getenv("PATH");
    search.PathList = path != nullptr ? path : "";
    return search;
}

StartResult StartViewer(const std::string& executable) {
    // The application name is given, so the command line is only what the viewer reads as its
    // own name; it takes no arguments.
    std::string commandLine = "\"" + executable + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Detached from the host's console and its Ctrl+C group, inheriting no handle: the viewer
    // outlives the host and holds nothing of it open.
    const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    if (!CreateProcessA(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &process)) {
        return {{HostOutcome::StartFailed,
                 "cannot start the viewer " + executable + ": " + SystemMessage(GetLastError())},
                false,
                -1};
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {{}, true, static_cast<pid_t>(process.dwProcessId)};
}

} // namespace sorvhelp::host
