#pragma once

#include <string>
#include <string_view>

// Turns a page address into what the browser engine is given. A web address (http: or https:)
// goes as it stands. Anything else is a local path, made absolute against currentFolder (UTF-8)
// when it is relative, and on Windows put on currentFolder's drive when it starts with a single
// separator; it becomes a file: URI whose path bytes are percent-encoded, so blanks, '#', '%'
// and non-ASCII bytes in folder names survive, while a trailing anchor suffix "#L<number>" stays
// the fragment. On Windows the path's bytes are text of the ANSI code page, encoded as UTF-8.
std::string BrowserUrlFor(std::string_view address, std::string_view currentFolder);
