#pragma once

#include "placement/placement.h"

#include <array>

// The toolbar and the window's first bounds at the window's dots per inch. The design gives them
// in pixels at 96 dpi; at another dpi each length is scaled, and a button too narrow for its
// captions is widened to fit them, the buttons after it moving along to keep the design's gaps.

inline constexpr int DesignDpi = 96;
inline constexpr int ToolbarButtonCount = 5;

struct ButtonBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const ButtonBounds&) const = default;
};

// A length of the design, in pixels at 96 dpi, in pixels at dpi, rounded to the nearest.
int ScaledToDpi(int designPixels, int dpi);

// The height of the band above the page that holds the buttons.
int ToolbarHeightAt(int dpi);

// The buttons, BitBtn1 to BitBtn5, in the window's client area. needed[i] is the width at dpi
// that button i needs to show each of its captions whole.
std::array<ButtonBounds, ToolbarButtonCount>
ToolbarButtonsAt(int dpi, const std::array<int, ToolbarButtonCount>& needed);

// The window's bounds when none were saved: the design's at dpi, made wider when its client area
// (the width less frameWidth) would not hold the toolbar up to toolbarRight and the design's
// margin.
Placement FirstPlacementAt(int dpi, int toolbarRight, int frameWidth);
