#pragma once

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

// The button images, 16 by 16 design pixels, drawn sharp at any scale.
wxBitmapBundle BackImage();
wxBitmapBundle NextImage();
wxBitmapBundle ContentsImage();
wxBitmapBundle IndexImage();
wxBitmapBundle GlossaryImage();

// The program's icon at the sizes desktops ask for.
wxIconBundle ProgramIcon();
