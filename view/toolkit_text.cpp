/*
 * Converts Windows-1252 bytes to UTF-8, then decodes that into a wxString.
 */
#include "view/toolkit_text.h"

#include "common/windows1252.h"

wxString FromWindows1252(std::string_view caption) {
    return wxString::FromUTF8(Windows1252ToUtf8(caption));
}
