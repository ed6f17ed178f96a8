#include "sorvhelp_host.h"
#include "sorvhelp_version.h"

#include "host/host_channel.h"

#include "common/file_access.h"
#include "common/text.h"
#include "settings/install_locations.h"

#ifdef _WIN32
#include "host/system_message.h"

#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvhelp::host {
namespace {

struct CallResult {
    int Code = SORVHELP_OK;
    std::string Message;
    // Whether the message is UTF-8 already rather than in the system's 8-bit text, which the
    // library's own calls use for folders on Windows.
    bool Utf8 = false;
};

int CodeOf(HostOutcome outcome) {
    switch (outcome) {
    case HostOutcome::Done:
        return SORVHELP_OK;
    case HostOutcome::NotTaken:
        return SORVHELP_NOT_TAKEN;
    case HostOutcome::OutOfRange:
        return SORVHELP_OUT_OF_RANGE;
    case HostOutcome::InvalidFolder:
        return SORVHELP_INVALID_FOLDER;
    case HostOutcome::NoConfigFolder:
        return SORVHELP_NO_CONFIG_FOLDER;
    case HostOutcome::NoDataFolder:
        return SORVHELP_NO_DATA_FOLDER;
    case HostOutcome::DataFolderMissing:
        return SORVHELP_DATA_FOLDER_MISSING;
    case HostOutcome::WriteFailed:
        return SORVHELP_WRITE_FAILED;
    case HostOutcome::EarlierCommandPending:
        return SORVHELP_EARLIER_COMMAND_PENDING;
    case HostOutcome::ViewerNotFound:
        return SORVHELP_VIEWER_NOT_FOUND;
    case HostOutcome::StartFailed:
        return SORVHELP_START_FAILED;
    case HostOutcome::FolderNotNameable:
        return SORVHELP_UNNAMEABLE_FOLDER;
    case HostOutcome::NoViewer:
        return SORVHELP_NO_VIEWER;
    }
    return SORVHELP_INTERNAL_ERROR;
}

CallResult From(const HostResult& result) {
    return {CodeOf(result.Outcome), result.Ok() ? std::string() : result.Message, result.Utf8};
}

CallResult InvalidArgument(std::string message) {
    return {SORVHELP_INVALID_ARGUMENT, std::move(message), true};
}

// A folder given in UTF-8, as the library's own calls take it: on Windows in the viewer's code
// page, or refused when that cannot name it.
CallResult NameFolder(std::string_view argument, const char* utf8, std::string& folder) {
    CallResult named = From(FolderForViewer(argument, utf8, folder));
    named.Utf8 = true;
    return named;
}

// The message in UTF-8, as the interface hands it over.
std::string Utf8Message(const CallResult& result) {
#ifdef _WIN32
    if (!result.Utf8 && !result.Message.empty()) {
        return Utf8FromWide(WideFrom(result.Message, CP_ACP));
    }
#endif
    return result.Message;
}

// The message as one line, cut where it does not fit without splitting a UTF-8 sequence.
void CopyMessage(std::string_view text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const std::size_t length = Utf8Cut(text, size - 1);
    for (std::size_t i = 0; i < length; ++i) {
        buffer[i] = text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    buffer[length] = '\0';
}

// Runs a call so that no exception crosses the C boundary, and hands its message over.
template <typename Call> int Answer(char* message, std::size_t messageSize, Call&& call) {
    CallResult result;
    try {
        result = call();
    } catch (const std::bad_alloc&) {
        result = {SORVHELP_INTERNAL_ERROR, "out of memory", true};
    } catch (const std::exception& error) {
        result = {SORVHELP_INTERNAL_ERROR, std::string("internal error: ") + error.what()};
    } catch (...) {
        result = {SORVHELP_INTERNAL_ERROR, "internal error", true};
    }
    CopyMessage(Utf8Message(result), message, messageSize);
    return result.Code;
}

// The data folder a call works in: the one given, else the one the settings name, as the viewer
// reads it; it must be an existing folder.
CallResult ResolveDataFolder(const char* given, std::string& folder) {
    if (given != nullptr) {
        if (CallResult named = NameFolder("data_dir", given, folder); named.Code != SORVHELP_OK) {
            return named;
        }
        if (folder.empty()) {
            return {SORVHELP_NO_DATA_FOLDER, "no data folder given"};
        }
    } else {
        // Only the settings file can be missing: the registry key always has a place.
        const std::string where = SettingsPlace();
        if (where.empty()) {
            return {SORVHELP_NO_CONFIG_FOLDER,
                    "neither XDG_CONFIG_HOME nor HOME is set, so there are no settings"};
        }
        // The registry may hold a folder the viewer would read approximated: it is refused.
        if (std::string why = StoredFolderNotNameable("DataDir"); !why.empty()) {
            return {SORVHELP_UNNAMEABLE_FOLDER, std::move(why), true};
        }
        folder = LookUpInstallLocations().DataDir;
        if (folder.empty()) {
            return {SORVHELP_NO_DATA_FOLDER, "no readable DataDir is set in " + where};
        }
    }
    if (const std::string why = WhyNotAFolder(folder); !why.empty()) {
        return {SORVHELP_DATA_FOLDER_MISSING, "the data folder " + folder + " " + why};
    }
    return {};
}

CallResult Send(const char* dataDir, const ViewerRequest& request, bool startViewer,
                std::int32_t timeoutMs) {
    if (timeoutMs < 0) {
        return InvalidArgument("timeout_ms " + std::to_string(timeoutMs) + " is negative");
    }
    // A wrong number is refused before anything else is looked at or written.
    if (HostResult checked = CheckRequest(request); !checked.Ok()) {
        return From(checked);
    }
    std::string folder;
    if (CallResult resolved = ResolveDataFolder(dataDir, folder); resolved.Code != SORVHELP_OK) {
        return resolved;
    }
    SendOptions options;
    options.Timeout = std::chrono::milliseconds(timeoutMs);
    // A viewer just started is waited for, even when it has not yet taken the folder.
    options.OnlyToAViewer = !startViewer;
    CallResult sent = From(StartAndSend(folder, request, startViewer, options));
    if (sent.Code == SORVHELP_NO_VIEWER && std::holds_alternative<ShowPageRequest>(request)) {
        sent.Message += "; start_viewer starts one";
    }
    return sent;
}

} // namespace
} // namespace sorvhelp::host

using namespace sorvhelp::host;

extern "C" {

int sorvhelp_abi_version(void) {
    return SORVHELP_ABI_VERSION;
}

const char* sorvhelp_version(void) {
    return SORVHELP_VERSION_TEXT;
}

const char* sorvhelp_result_name(int result) {
    static const char* const names[] = {
        "SORVHELP_OK",
        "SORVHELP_NOT_TAKEN",
        "SORVHELP_OUT_OF_RANGE",
        "SORVHELP_INVALID_FOLDER",
        "SORVHELP_NO_CONFIG_FOLDER",
        "SORVHELP_NO_DATA_FOLDER",
        "SORVHELP_DATA_FOLDER_MISSING",
        "SORVHELP_WRITE_FAILED",
        "SORVHELP_EARLIER_COMMAND_PENDING",
        "SORVHELP_VIEWER_NOT_FOUND",
        "SORVHELP_START_FAILED",
        "SORVHELP_UNNAMEABLE_FOLDER",
        "SORVHELP_INVALID_ARGUMENT",
        "SORVHELP_INTERNAL_ERROR",
        "SORVHELP_NO_VIEWER",
    };
    if (result < 0 || result >= static_cast<int>(std::size(names))) {
        return nullptr;
    }
    return names[result];
}

int sorvhelp_show_page(const char* data_dir, int32_t language, int32_t page, int32_t anchor,
                       int32_t flags, int start_viewer, int32_t timeout_ms, char* message,
                       size_t message_size) {
    return Answer(message, message_size, [&] {
        return Send(data_dir, ShowPageRequest{language, page, anchor, flags}, start_viewer != 0,
                    timeout_ms);
    });
}

int sorvhelp_close(const char* data_dir, int32_t timeout_ms, char* message, size_t message_size) {
    return Answer(message, message_size,
                  [&] { return Send(data_dir, CloseRequest{}, false, timeout_ms); });
}

int sorvhelp_is_running(const char* data_dir, int* running, char* message, size_t message_size) {
    if (running != nullptr) {
        *running = 0;
    }
    return Answer(message, message_size, [&]() -> CallResult {
        if (running == nullptr) {
            return InvalidArgument("running is NULL");
        }
        std::string folder;
        if (CallResult resolved = ResolveDataFolder(data_dir, folder);
            resolved.Code != SORVHELP_OK) {
            return resolved;
        }
        *running = ViewerIsRunning(folder) ? 1 : 0;
        return {};
    });
}

int sorvhelp_write_settings(const char* program_dir, const char* data_dir, char* message,
                            size_t message_size) {
    return Answer(message, message_size, [&]() -> CallResult {
        if (program_dir == nullptr || data_dir == nullptr) {
            return InvalidArgument(program_dir == nullptr ? "program_dir is NULL"
                                                          : "data_dir is NULL");
        }
        InstallLocations locations;
        if (CallResult named = NameFolder("program_dir", program_dir, locations.ProgramDir);
            named.Code != SORVHELP_OK) {
            return named;
        }
        if (CallResult named = NameFolder("data_dir", data_dir, locations.DataDir);
            named.Code != SORVHELP_OK) {
            return named;
        }
        // Refused as sorvhelpctl setup refuses it, before anything is written.
        if (CheckFolderText("data_dir", locations.DataDir).Ok()) {
            if (CallResult usable = From(CheckWritableDataFolder(locations.DataDir));
                usable.Code != SORVHELP_OK) {
                return usable;
            }
        }
        return From(WriteSettings(locations));
    });
}

} // extern "C"
