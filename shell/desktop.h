#pragma once

#include <wx/toplevel.h>

// Call right after the first Show. wxGTK realizes a window before mapping it, and an X11 window
// realized that way would be mapped at 0,0, where a window manager keeps it; this puts the
// realized window at its requested position so that the window manager finds it there.
void KeepPositionWhenMapped(wxTopLevelWindow& window);

// GTK's theme pads buttons for touch-sized targets; the toolbar's design widths need the tighter
// padding of a classic desktop so that every caption fits beside its image.
void UseCompactButtons();
