#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversions between a Windows code page (CP_ACP, CP_UTF8) and UTF-16, the one place that calls
// MultiByteToWideChar and WideCharToMultiByte.

// Bytes not valid in the code page become U+FFFD.
std::wstring WideFrom(std::string_view text, unsigned codePage);
// A character the code page lacks becomes the nearest one it has, or its default character.
std::string NarrowFrom(std::wstring_view wide, unsigned codePage);
// Nothing where a byte is not valid in the code page.
std::optional<std::wstring> ExactWideFrom(std::string_view text, unsigned codePage);
// Nothing where a character would be replaced or approximated: a path converted so would name
// another file, or none.
std::optional<std::string> ExactNarrowFrom(std::wstring_view wide, unsigned codePage);

std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);
