/*
 * Checks toolbar button bounds, toolbar height and the window's first placement against pixel
 * values written out for 96, 120 and 144 dpi.
 */
#include "display/toolbar_layout.h"

#include "support/printers.h"

#include <gtest/gtest.h>

namespace {

using Buttons = std::array<ButtonBounds, ToolbarButtonCount>;

TEST(ToolbarLayoutTest, ScalesTheDesignAndWidensAButtonTooNarrowForItsCaptions) {
    struct Row {
        const char* Name;
        int Dpi;
        // Least width per button in pixels at the row's dpi; zero, as in an empty list, leaves the
        // scaled design width.
        std::array<int, ToolbarButtonCount> Needed;
        Buttons Expected;
    };
    // Positions and sizes scale separately, halves rounding up: at 120 dpi left 2 gives 2.5, so 3,
    // and width 87 gives 108.75, so 109. In the last row the third button grows by 16 and the
    // fourth by 4, so the fifth moves from 364 to 384.
    const Row rows[] = {
        {"the design at 96 dpi, captions that fit",
         96,
         {87, 10, 0, 66, 80},
         {{{2, 3, 87, 25},
           {93, 3, 72, 25},
           {168, 3, 124, 25},
           {295, 3, 66, 25},
           {364, 3, 81, 25}}}},
        {"120 dpi, rounded to the nearest pixel",
         120,
         {},
         {{{3, 4, 109, 31},
           {116, 4, 90, 31},
           {210, 4, 155, 31},
           {369, 4, 83, 31},
           {455, 4, 101, 31}}}},
        {"144 dpi",
         144,
         {},
         {{{3, 5, 131, 38},
           {140, 5, 108, 38},
           {252, 5, 186, 38},
           {443, 5, 99, 38},
           {546, 5, 122, 38}}}},
        {"a wider caption moves the buttons after it along",
         96,
         {0, 0, 140, 70, 0},
         {{{2, 3, 87, 25},
           {93, 3, 72, 25},
           {168, 3, 140, 25},
           {311, 3, 70, 25},
           {384, 3, 81, 25}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ToolbarButtonsAt(row.Dpi, row.Needed), row.Expected);
    }
    EXPECT_EQ(ToolbarHeightAt(96), 32);
    EXPECT_EQ(ToolbarHeightAt(144), 48);
}

TEST(ToolbarLayoutTest, FirstBoundsAreTheDesignsAtTheDpiWideEnoughForTheToolbar) {
    // The toolbar needs 445 + 2 + 8 = 455, less than the design's 558, so 558 stays; below, 600 +
    // 2 + 8 = 610 exceeds it.
    EXPECT_EQ(FirstPlacementAt(96, 445, 8), (Placement{327, 157, 558, 440}));
    EXPECT_EQ(FirstPlacementAt(144, 668, 12), (Placement{491, 236, 837, 660}));
    // A toolbar wider than the design's client area: its right edge, the margin and the frame.
    EXPECT_EQ(FirstPlacementAt(96, 600, 8), (Placement{327, 157, 610, 440}));
}

} // namespace
