#pragma once

#include "host/host_channel.h"

#include <optional>
#include <string>

namespace sorvhelp::host {

struct PreviewRequest {
    // A program folder holding DataFR/Aide or DataEN/Help, or one folder of pages.
    std::string Folder;
    // Nothing: page 3, the contents, when the folder has it, else its first page.
    std::optional<int> Page;
    int Anchor = 0;
    // Nothing: English when the folder holds English pages.
    std::optional<bool> French;
};

// The folder of pages a writer's FOLDER names in a language: its language folder when FOLDER is a
// program folder holding DataFR/Aide or DataEN/Help, else FOLDER itself. Without a language
// asked, English when there are English pages (the program folder's, or by the pages' names).
struct PagesFolder {
    std::string Path;
    bool French = false;
};
PagesFolder PagesFolderOf(const std::string& folder, std::optional<bool> french);

struct PreviewEnd {
    HostResult Result;
    // The signal that ended the preview (SIGINT for Ctrl+C); 0 when its window was closed.
    int Signal = 0;
};

// Shows the folder's pages in a viewer of its own and returns once its window has closed, or
// once it was closed on Ctrl+C. A folder that holds no page the viewer would show is refused
// before any window opens. The viewer's data folder and settings are private, in a temporary
// folder removed at the end, so nothing the host program wrote changes.
PreviewEnd Preview(const PreviewRequest& request);

} // namespace sorvhelp::host
