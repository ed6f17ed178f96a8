/*
 * Keeps a window's bounds as one line of text in the data folder and reads them back. Saving
 * formats the four numbers and replaces the file; loading parses them over the caller's current
 * bounds and then clamps the result. ParsePlacement itself does not clamp, so its result may still
 * lie off the screen.
 */
#include "placement/placement.h"

#include "channel/number_reader.h"
#include "common/file_access.h"
#include "common/file_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// One axis of the clamp; the sum is formed in 64 bits so huge stored values cannot overflow.
void ClampAxis(int& position, int& size, int minimumSize, int screenSize) {
    // The minimum comes before the screen, so the screen wins when it is the smaller: on a screen
    // 160 wide a stored 100 is raised to 200, then cut to 160.
    if (size < minimumSize) {
        size = minimumSize;
    }
    if (size > screenSize) {
        size = screenSize;
    }
    // Position 900 with size 300 on a screen of 1024 would end at 1200, so it moves back to 724.
    if (std::int64_t{position} + size > screenSize) {
        position = screenSize - size;
    }
    if (position < 0) {
        position = 0;
    }
}

} // namespace

Placement ClampToScreen(Placement placement, ScreenSize screen) {
    ClampAxis(placement.Left, placement.Width, MinimumWidth, screen.Width);
    ClampAxis(placement.Top, placement.Height, MinimumHeight, screen.Height);
    return placement;
}

std::string FormatPlacement(const Placement& placement) {
    // Four 32-bit numbers take at most 11 characters each; with three blanks and the terminator
    // that is 48.
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", placement.Left, placement.Top, placement.Width,
                  placement.Height);
    return text;
}

Placement ParsePlacement(std::string_view text, const Placement& fallback) {
    NumberReader reader(text);
    // The four calls share one reader, so their order must match the order FormatPlacement writes.
    auto next = [&reader](int fallbackValue) {
        return static_cast<int>(
            reader.Next(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                .value_or(fallbackValue));
    };
    Placement placement;
    placement.Left = next(fallback.Left);
    placement.Top = next(fallback.Top);
    placement.Width = next(fallback.Width);
    placement.Height = next(fallback.Height);
    return placement;
}

bool PlacementHasSettled(const Placement& bounds, ScreenSize screen) {
    // On a screen 160 wide, a width of 160 is enough.
    return bounds.Width >= std::min(MinimumWidth, screen.Width) &&
           bounds.Height >= std::min(MinimumHeight, screen.Height);
}

void SavePlacement(std::string_view dataDir, const Placement& placement) {
    ReplaceFileText(JoinPath(dataDir, PlacementFileName), FormatPlacement(placement));
}

std::optional<Placement> LoadPlacement(std::string_view dataDir, const Placement& current,
                                       ScreenSize screen) {
    const FileText file = ReadFileText(JoinPath(dataDir, PlacementFileName), PlacementTextLimit);
    if (file.State != FileState::Regular) {
        return std::nullopt;
    }
    return ClampToScreen(ParsePlacement(file.Text, current), screen);
}
