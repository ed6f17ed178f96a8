// A stored placement, whatever the file holds, is brought wholly onto any screen at least as large
// as the minimum size, and a formatted placement reads back unchanged.
#include "placement/placement.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    std::uint16_t dimensions[2];
    std::memcpy(dimensions, data, sizeof dimensions);
    const ScreenSize screen{MinimumWidth + dimensions[0] % 8000,
                            MinimumHeight + dimensions[1] % 8000};
    const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
    const Placement parsed = ParsePlacement(text, {327, 157, 558, 440});
    if (ParsePlacement(FormatPlacement(parsed), {}) != parsed) {
        std::abort();
    }
    const Placement placed = ClampToScreen(parsed, screen);
    if (placed.Left < 0 || placed.Top < 0 || placed.Width < MinimumWidth ||
        placed.Height < MinimumHeight || placed.Left + placed.Width > screen.Width ||
        placed.Top + placed.Height > screen.Height) {
        std::abort();
    }
    if (ClampToScreen(placed, screen) != placed || !PlacementHasSettled(placed, screen)) {
        std::abort();
    }
    return 0;
}
