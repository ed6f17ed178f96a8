#pragma once

#include <wx/string.h>
#include <wx/toplevel.h>

#include <string_view>

// Call right after the first Show. wxGTK realizes a window before mapping it, and an X11 window
// realized that way would be mapped at 0,0, where a window manager keeps it; this puts the
// realized window at its requested position so that the window manager finds it there.
void KeepPositionWhenMapped(wxTopLevelWindow& window);

// GTK's theme pads buttons for touch-sized targets; the toolbar's design widths need the tighter
// padding of a classic desktop so that every caption fits beside its image.
void UseCompactButtons();

// A built-in Windows-1252 caption as the toolkit's text.
wxString FromWindows1252(std::string_view caption);
