#pragma once

#include <wx/string.h>

#include <string_view>

// A built-in Windows-1252 caption as the toolkit's text.
wxString FromWindows1252(std::string_view caption);
