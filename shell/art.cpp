#include "shell/art.h"

#include "art_data.h"

namespace {

wxBitmapBundle ButtonImage(const char* svg) {
    return wxBitmapBundle::FromSVG(svg, wxSize(16, 16));
}

} // namespace

wxBitmapBundle BackImage() {
    return ButtonImage(ArtSvg_back);
}
wxBitmapBundle NextImage() {
    return ButtonImage(ArtSvg_next);
}
wxBitmapBundle ContentsImage() {
    return ButtonImage(ArtSvg_contents);
}
wxBitmapBundle IndexImage() {
    return ButtonImage(ArtSvg_index);
}
wxBitmapBundle GlossaryImage() {
    return ButtonImage(ArtSvg_glossary);
}

wxIconBundle ProgramIcon() {
    const wxBitmapBundle icon = wxBitmapBundle::FromSVG(ArtSvg_icon, wxSize(32, 32));
    wxIconBundle icons;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        icons.AddIcon(icon.GetIcon(wxSize(size, size)));
    }
    return icons;
}
