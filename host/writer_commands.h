#pragma once

#include <string_view>
#include <vector>

// The commands for the manual's writers: check, preview and search. Each takes the arguments after
// its name and returns the exit status: 0 done, 1 failed (or errors found), 2 usage error; a
// preview ended by a signal returns 128 and its number, 130 for Ctrl+C, as a shell reports it.

namespace sorvhelp::host {

// Their usage and help come from sorvhelpctl's table (host/sorvhelpctl_commands.cpp).

int RunCheck(const std::vector<std::string_view>& arguments);
int RunPreview(const std::vector<std::string_view>& arguments);
// Exit status 0 with results, 1 with none.
int RunSearch(const std::vector<std::string_view>& arguments);

} // namespace sorvhelp::host
