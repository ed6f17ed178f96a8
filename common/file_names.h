#pragma once

#include <string>
#include <string_view>

// The platform's folder separator. The host program's folders are joined to every file and folder
// name with it and nothing else: no separator is added or removed at the join.
#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Appends a relative name, written with '/' between its components, to a folder text:
// JoinPath("", "CmdHelp.dat") is "/CmdHelp.dat" on this platform and "\CmdHelp.dat" on Windows.
std::string JoinPath(std::string_view folder, std::string_view relativeName);
