#pragma once

#include <functional>
#include <string>
#include <string_view>

// Turns a page address into what the browser engine is given. A web address (http: or https:)
// goes as it stands. Anything else is a local path, made absolute against currentFolder() when
// it is relative, and on Windows put on the current folder's drive when it starts with a single
// separator (currentFolder is not called otherwise, so a deleted working folder does not matter);
// it becomes a file: URI whose path bytes are percent-encoded, so blanks, '#', '%' and non-ASCII
// bytes in folder names survive, while a trailing anchor suffix "#L<number>" stays the fragment.
// On Windows the path and the current folder are text of the ANSI code page, encoded as UTF-8.
std::string BrowserUrlFor(std::string_view address,
                          const std::function<std::string()>& currentFolder);

// The browser engine loads no file whose path is not UTF-8. For a local address under such a
// folder, the address of the same page through an ASCII alias of its folder; any other address
// as it stands.
std::string EngineLoadableAddress(std::string_view address);
