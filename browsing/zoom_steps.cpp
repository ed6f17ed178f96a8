/*
 * Steps a zoom level along a sorted ladder by binary search, holding at either end.
 */
#include "browsing/zoom_steps.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 13> ZoomLadder = {50,  67,  75,  80,  90,  100, 110,
                                            125, 150, 175, 200, 250, 300};

} // namespace

int ZoomedIn(int percent) {
    // A step equal to percent is skipped: 100 and 105 both give 110.
    const auto above = std::upper_bound(ZoomLadder.begin(), ZoomLadder.end(), percent);
    return above == ZoomLadder.end() ? ZoomLadder.back() : *above;
}

int ZoomedOut(int percent) {
    // 105 finds 110, so the step before it is 100.
    const auto atOrAbove = std::lower_bound(ZoomLadder.begin(), ZoomLadder.end(), percent);
    return atOrAbove == ZoomLadder.begin() ? ZoomLadder.front() : *(atOrAbove - 1);
}
