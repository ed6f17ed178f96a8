#pragma once

#include <string_view>
#include <vector>

// The commands for the manual's writers: check and preview. Each takes the arguments after its
// name and returns the exit status: 0 done, 1 failed (or errors found), 2 usage error.

namespace sorvhelp::host {

// The usage lines and the help of both commands, for the tool's own usage text.
extern const std::string_view WriterUsage;
extern const std::string_view WriterHelp;

int RunCheck(const std::vector<std::string_view>& arguments);
int RunPreview(const std::vector<std::string_view>& arguments);

} // namespace sorvhelp::host
