#pragma once

#include <string>
#include <string_view>

// Converts Windows-1252 bytes, the encoding of the program's built-in captions, to UTF-8.
std::string Windows1252ToUtf8(std::string_view text);
