#pragma once

#include <functional>
#include <string>
#include <string_view>

// Turns a page address into what the browser engine is given. A web address (http: or https:)
// goes as it stands. Anything else is a local path, made absolute against currentFolder() when
// it is relative (it is not called otherwise, so a deleted working folder does not matter); it
// becomes a file: URI whose path bytes are percent-encoded, so blanks, '#', '%' and non-ASCII bytes
// in folder names survive, while a trailing anchor suffix "#L<number>" stays the fragment.
std::string BrowserUrlFor(std::string_view address,
                          const std::function<std::string()>& currentFolder);
