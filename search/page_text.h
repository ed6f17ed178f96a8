#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a manual page says, as UTF-8 text for the index: its title (the first top-level heading,
// else the <title> element) and the text of its body. Scripts, styles and every element that the
// writer marked data-search="skip" (the navigation and footers that every page repeats) are left
// out, so that they do not make every page match.
struct PageText {
    std::string Title;
    std::string Body;
};

// A byte order mark (UTF-8, UTF-16 little or big endian) decides the page's charset; without one,
// the page's charset is the one it declares; a page that declares none is UTF-8 when its bytes
// are valid UTF-8 and Windows-1252 otherwise. Broken markup is read as a browser would.
PageText ExtractPageText(std::string_view html);

// The charset a page declares in a <meta> element among its first bytes, lowercased; empty when
// it declares none.
std::string DeclaredCharset(std::string_view html);

// The text after a byte order mark, as UTF-8: UTF-8 kept, UTF-16 converted (an unpaired
// surrogate becomes U+FFFD); nothing when the text starts with no mark.
std::optional<std::string> Utf8FromMarkedText(std::string_view text);
