/*
 * Converts between code pages and UTF-16 through two helpers, Widened and Narrowed, which measure
 * the result with one call and fill it with a second. Both return nothing when the system call
 * gives no length; the lenient functions turn that into an empty string, while the Exact ones hand
 * it to the caller.
 */
#include "common/code_pages.h"

#include <windows.h>

namespace {

std::optional<std::wstring> Widened(std::string_view text, unsigned codePage, DWORD flags) {
    // The system call fails on a length of 0, so without this an empty text would be taken for an
    // invalid one.
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (wideSize <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), wideSize);
    return wide;
}

std::optional<std::string> Narrowed(std::wstring_view wide, unsigned codePage, bool exact) {
    if (wide.empty()) {
        return std::string();
    }
    // UTF-8 has every character: there exactness is only about unpaired surrogates, and the
    // replacement flags do not apply.
    const bool utf8 = codePage == CP_UTF8;
    // WC_ERR_INVALID_CHARS makes the call itself fail on an unpaired surrogate. With another code
    // page the call succeeds and reports a substitution through replaced, so both are tested
    // below.
    const DWORD flags = !exact ? 0 : utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL replaced = FALSE;
    BOOL* replacedOut = exact && !utf8 ? &replaced : nullptr;
    const int size = static_cast<int>(wide.size());
    const int narrowSize =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, replacedOut);
    if (narrowSize <= 0 || replaced) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(narrowSize), '\0');
    // The measuring call has already settled whether anything is replaced, so this one does not
    // ask again.
    WideCharToMultiByte(codePage, flags, wide.data(), size, narrow.data(), narrowSize, nullptr,
                        nullptr);
    return narrow;
}

} // namespace

std::wstring WideFrom(std::string_view text, unsigned codePage) {
    return Widened(text, codePage, 0).value_or(std::wstring());
}

std::string NarrowFrom(std::wstring_view wide, unsigned codePage) {
    return Narrowed(wide, codePage, false).value_or(std::string());
}

std::optional<std::wstring> ExactWideFrom(std::string_view text, unsigned codePage) {
    return Widened(text, codePage, MB_ERR_INVALID_CHARS);
}

std::optional<std::string> ExactNarrowFrom(std::wstring_view wide, unsigned codePage) {
    return Narrowed(wide, codePage, true);
}

std::string Utf8FromWide(std::wstring_view wide) {
    return NarrowFrom(wide, CP_UTF8);
}

std::wstring WideFromUtf8(std::string_view utf8) {
    return WideFrom(utf8, CP_UTF8);
}
