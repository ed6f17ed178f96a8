/*
 * Asks Windows for an error code's English text and trims it for use inside a longer message.
 */
#include "host/system_message.h"

#include <algorithm>

namespace sorvhelp::host {

std::string SystemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text),
        0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    // FormatMessageA allocated the buffer, so it is freed once copied; after a failure text is
    // still null, which LocalFree accepts.
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}

} // namespace sorvhelp::host
