#pragma once

#include <string>
#include <string_view>

// The text helpers every layer shares, each with one meaning.

// & < > and " escaped, for HTML text and double-quoted attribute values.
std::string HtmlEscaped(std::string_view text);

// %XX sequences decoded; everything else as it stands, '+' included, as in the path and the
// query of an address.
std::string PercentDecoded(std::string_view text);

// ASCII letters made lowercase, every other byte as it stands: HTML's names, file names compared
// without regard to case, with no call into the locale.
std::string AsciiLowered(std::string_view text);

// The longest start of text of at most limit bytes that does not cut a UTF-8 sequence.
std::size_t Utf8Cut(std::string_view text, std::size_t limit);

// Whether text starts with prefix, ASCII letters of either compared without regard to case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Whether text is well-formed UTF-8: no overlong form, surrogate or code point past U+10FFFF.
bool IsUtf8(std::string_view text);

// The offset of the first byte where text stops being well-formed UTF-8; npos when it is.
std::size_t Utf8ErrorAt(std::string_view text);

// Appends a code point (at most U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, char32_t code);
