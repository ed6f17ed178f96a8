#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace sorvhelp::host {

// What the launcher needs of its platform; each platform's launcher file defines these. On
// Windows every path here is UTF-8 and goes to the system's wide calls.

// Separates the folders of PATH.
extern const char PathListSeparator;

// The viewer's file name in a folder: "sorvhelp", or "sorvhelp.exe" on Windows.
extern const std::string_view ViewerFileName;

// Whether a name holds a folder part, so that it is a path rather than a name to look up.
bool HasFolderPart(std::string_view name);

// The file names a bare name may have on disk, in the order they are tried.
std::vector<std::string> ExecutableNames(std::string_view name);

// Whether path names a regular file this process may execute.
bool IsExecutableFile(const std::string& path);

// Whether a file or a folder is at path once links are followed: a dangling link is no target,
// where PathExists counts it.
bool TargetExists(const std::string& path);

// Whether the process still runs; a process that has ended (a zombie included) does not.
bool ProcessRunning(pid_t pid);

// Whether a viewer a host started for dataDir still lives, though it may not hold the folder yet.
// On Windows a named object the viewer has a handle to from its first instruction says so; on
// Linux the start lock it goes on holding does, and this is always false.
bool StartedViewerAlive(std::string_view dataDir);

} // namespace sorvhelp::host
