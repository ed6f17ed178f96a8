// The host side of the SorvHelp viewer for C++ hosts (C++11 or later): the C interface of
// <sorvhelp_host.h> with strings, a result type and default arguments. Only the C calls cross
// the library's boundary, so a host built by any compiler links the same library.
#ifndef SORVHELP_HOST_HPP
#define SORVHELP_HOST_HPP

#include "sorvhelp_host.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sorvhelp {

// What a call came to: one of the SORVHELP_* codes and, unless it is SORVHELP_OK, one line for a
// person.
struct HostCallResult {
    int Code = SORVHELP_OK;
    std::string Message;

    bool Ok() const { return Code == SORVHELP_OK; }
    // "SORVHELP_OK", "SORVHELP_NOT_TAKEN", ...; "" for a code this library does not know.
    const char* Name() const {
        const char* name = sorvhelp_result_name(Code);
        return name != nullptr ? name : "";
    }
};

namespace detail {
// Long enough for any message of the library; a longer one is cut, never overrun.
const std::size_t MessageCapacity = 2048;

template <typename Call> HostCallResult Run(Call call) {
    char message[MessageCapacity] = {0};
    HostCallResult result;
    result.Code = call(message, sizeof message);
    result.Message = message;
    return result;
}

inline std::int32_t Milliseconds(std::chrono::milliseconds timeout) {
    return timeout.count() > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(timeout.count());
}
} // namespace detail

// The data folder is a UTF-8 path; nullptr stands for the one the user's settings name.
inline HostCallResult ShowPage(
    const char* dataDir, std::int32_t language, std::int32_t page, std::int32_t anchor = 0,
    std::int32_t flags = 0, bool startViewer = false,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(SORVHELP_DEFAULT_TIMEOUT_MS)) {
    return detail::Run([&](char* message, std::size_t size) {
        return sorvhelp_show_page(dataDir, language, page, anchor, flags, startViewer ? 1 : 0,
                                  detail::Milliseconds(timeout), message, size);
    });
}

inline HostCallResult
Close(const char* dataDir,
      std::chrono::milliseconds timeout = std::chrono::milliseconds(SORVHELP_DEFAULT_TIMEOUT_MS)) {
    return detail::Run([&](char* message, std::size_t size) {
        return sorvhelp_close(dataDir, detail::Milliseconds(timeout), message, size);
    });
}

// running is set to whether a live viewer holds the data folder (false on failure).
inline HostCallResult IsRunning(const char* dataDir, bool& running) {
    int answer = 0;
    HostCallResult result = detail::Run([&](char* message, std::size_t size) {
        return sorvhelp_is_running(dataDir, &answer, message, size);
    });
    running = answer != 0;
    return result;
}

inline HostCallResult WriteSettings(const std::string& programDir, const std::string& dataDir) {
    // A zero byte would cut the folder short; the settings cannot keep one.
    if (programDir.find('\0') != std::string::npos || dataDir.find('\0') != std::string::npos) {
        HostCallResult refused;
        refused.Code = SORVHELP_INVALID_FOLDER;
        refused.Message = "a folder holds a zero byte, which the settings cannot keep";
        return refused;
    }
    return detail::Run([&](char* message, std::size_t size) {
        return sorvhelp_write_settings(programDir.c_str(), dataDir.c_str(), message, size);
    });
}

} // namespace sorvhelp

#endif
