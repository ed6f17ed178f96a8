#pragma once

#include "common/manual_files.h"

#include <functional>
#include <string>
#include <string_view>

// Where a link that asks for a new window (target="_blank", window.open) is shown. The viewer
// never opens a second window of its own.
enum class NewWindowPlace {
    // A page of the manual, installed or on the maker's site: shown in the view itself.
    View,
    // Any other web address, or a mail address: handed to the desktop's browser or mail program.
    Desktop,
    // Anything else (local files the view may not load, scripts, unknown schemes) is not opened.
    Nowhere,
};

// The installed manual's two language folders under programDir, each also under the name the
// engine is given for it, for CheckManualFile.
ManualFolders ManualFoldersUnder(std::string_view programDir);

// Whether the view may load url at all, whoever asks (a command, a link, a script, a refresh): a
// local file only when CheckManualFile allows it or finds it missing in the manual (the engine
// reports a missing page as missing); a pipe, device or folder is never opened, so nothing under
// the program folder can hold a load. Every address that is not a local file is the engine's to
// load. Arguments as for PlaceForNewWindow.
bool ViewMayLoad(std::string_view url, std::string_view programDir,
                 const std::function<std::string()>& currentFolder);

// url is the address as the engine reports it. The installed manual is the two language
// folders under programDir, made absolute against currentFolder as page addresses are.
NewWindowPlace PlaceForNewWindow(std::string_view url, std::string_view programDir,
                                 const std::function<std::string()>& currentFolder);

// Where a link followed in the view itself (not asking for a new window) goes.
enum class LinkPlace {
    // A page the engine shows: a web address, a local file, a blank page.
    View,
    // The link to the contents on the viewer's own pages: what the Contents button shows.
    Contents,
    // A mail address, handed to the desktop's mail program; the page stays as it is.
    MailProgram,
    // Any other scheme: not followed, the page stays as it is.
    Nowhere,
};

// The address of the link to the contents on the viewer's own pages.
inline constexpr std::string_view ContentsLink = "sorvhelp:contents";

LinkPlace PlaceForLink(std::string_view url);
