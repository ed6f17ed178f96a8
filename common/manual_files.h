#pragma once

#include "common/file_access.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The one rule for every local file the viewer's engine opens or its search reads: pages and what
// they draw on (images, style sheets, scripts, frames) and the targets of redirects alike.

// Far above any page or image of a manual (pages of a few hundred KB, images of a few MB), and low
// enough that no file makes the engine or the search hold gigabytes.
inline constexpr std::uintmax_t ManualFileLimit = 32 * 1024 * 1024;

// Where the manual lies: its language folders, each under every name the viewer gives the engine
// for it (its path, an ASCII alias), and the host's program folder above them.
struct ManualFolders {
    std::vector<std::string> Folders;
    std::string ProgramDir;
};

enum class ManualFileVerdict {
    // A regular file of at most ManualFileLimit bytes in the manual: Resolved is its path.
    Allowed,
    // Nothing stands at a name inside the manual: for the engine to report as a missing page.
    Missing,
    // Anything else: outside the manual once links are followed, not a regular file, too large,
    // or missing outside the manual (so that a page cannot tell which files exist there).
    Refused,
};

struct ManualFileCheck {
    ManualFileVerdict Verdict = ManualFileVerdict::Refused;
    std::string Resolved;
};

// The verdict on an absolute local path; when file is given and the path is Allowed, the file
// checked, held open for reading (a link swapped after the check changes nothing of what is read).
// A file is allowed when its resolved path lies inside one of the manual's folders, resolved too. A
// name inside the manual that is a link may also lead anywhere inside the program folder, as
// installers share a file between the languages that way; a path outside the manual never reaches
// the program folder's other files. A path with "." or ".." parts is refused: the engine asks for
// paths without them.
ManualFileCheck CheckManualFile(const std::string& path, const ManualFolders& manual,
                                HeldFile* file = nullptr);

// The verdict on a file: address as the engine asks for it (percent-encoded, the host empty or
// "localhost"), on POSIX, where the address's path is the file's path; any other address is
// Refused.
ManualFileCheck CheckManualFileAddress(std::string_view url, const ManualFolders& manual,
                                       HeldFile* file = nullptr);

// The scheme under which the engine asks the viewer itself for local files, which the viewer
// opens by the rule above: a file: address with this scheme in its place, path and fragment kept.
inline constexpr std::string_view ManualFileScheme = "sorvhelp-manual";

// A file: address under ManualFileScheme; any other address as it is.
std::string EngineFileAddress(std::string_view url);
// An address of ManualFileScheme as the file: address it stands for; any other address as it is.
std::string ViewerFileAddress(std::string_view url);
