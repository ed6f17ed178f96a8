/*
 * Scales the design's toolbar and first window bounds from 96 dpi, widening them where captions
 * need room. Each length goes through ScaledToDpi, so they all round alike.
 */
#include "display/toolbar_layout.h"

#include <algorithm>

namespace {

struct DesignButton {
    int Left;
    int Width;
};

// Left and width of each button; the gaps between them are 4, 3, 3 and 3 pixels.
constexpr DesignButton DesignButtons[ToolbarButtonCount] = {
    {2, 87}, {93, 72}, {168, 124}, {295, 66}, {364, 81},
};
constexpr int DesignButtonTop = 3;
constexpr int DesignButtonHeight = 25;
constexpr int DesignToolbarHeight = 32;
constexpr int DesignMargin = 2;
constexpr Placement DesignBounds{327, 157, 558, 440};

} // namespace

// Multiplies in long long to avoid overflow, and rounds halves away from zero: at 120 dpi, 2 gives
// 3 and -2 gives -3.
int ScaledToDpi(int designPixels, int dpi) {
    const long long scaled = static_cast<long long>(designPixels) * dpi;
    const long long half = DesignDpi / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / DesignDpi
                                        : -((-scaled + half) / DesignDpi));
}

int ToolbarHeightAt(int dpi) {
    return ScaledToDpi(DesignToolbarHeight, dpi);
}

std::array<ButtonBounds, ToolbarButtonCount>
ToolbarButtonsAt(int dpi, const std::array<int, ToolbarButtonCount>& needed) {
    std::array<ButtonBounds, ToolbarButtonCount> buttons;
    int widened = 0;
    for (int i = 0; i < ToolbarButtonCount; ++i) {
        const int width = ScaledToDpi(DesignButtons[i].Width, dpi);
        buttons[i] = {ScaledToDpi(DesignButtons[i].Left, dpi) + widened,
                      ScaledToDpi(DesignButtonTop, dpi), std::max(width, needed[i]),
                      ScaledToDpi(DesignButtonHeight, dpi)};
        // Carries the extra width to later buttons: at 96 dpi, a first button needing 100 instead
        // of 87 moves the second from 93 to 106.
        widened += buttons[i].Width - width;
    }
    return buttons;
}

Placement FirstPlacementAt(int dpi, int toolbarRight, int frameWidth) {
    const int width = ScaledToDpi(DesignBounds.Width, dpi);
    return {ScaledToDpi(DesignBounds.Left, dpi), ScaledToDpi(DesignBounds.Top, dpi),
            std::max(width, toolbarRight + ScaledToDpi(DesignMargin, dpi) + frameWidth),
            ScaledToDpi(DesignBounds.Height, dpi)};
}
