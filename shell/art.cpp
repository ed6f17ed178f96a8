#include "shell/art.h"

#include "art_data.h"
#include "shell/art_outline.h"

#include <wx/settings.h>

namespace {

// On a dark toolbar the images' dark outlines take a light halo; on a light one they are drawn
// as designed.
wxBitmapBundle ButtonImage(const char* svg) {
    if (wxSystemSettings::GetAppearance().IsUsingDarkBackground()) {
        return wxBitmapBundle::FromSVG(WithLightHalo(svg).c_str(), wxSize(16, 16));
    }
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
