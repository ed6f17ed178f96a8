#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace sorvhelp::host {

// The system's English text for an error code, without its closing period or line end; "error N"
// when the system has none.
std::string SystemMessage(DWORD error);

// Wide text as UTF-8; empty when it cannot be converted.
std::string Utf8FromWide(std::wstring_view wide);

// UTF-8 text as wide text, for the system's wide calls; empty when it cannot be converted.
std::wstring WideFromUtf8(std::string_view utf8);

} // namespace sorvhelp::host
