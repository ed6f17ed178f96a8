#pragma once

#include "common/code_pages.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace sorvhelp::host {

// The system's English text for an error code, without its closing period or line end; "error N"
// when the system has none.
std::string SystemMessage(DWORD error);

} // namespace sorvhelp::host
