/*
 * Checks single zoom steps in percent from levels on, between and outside the ladder's steps, then
 * walks the whole ladder.
 */
#include "browsing/zoom_steps.h"

#include <gtest/gtest.h>

namespace {

TEST(ZoomSteps, WalkTheLadderAndStopAtItsEnds) {
    struct Row {
        const char* Name;
        int From;
        int In;
        int Out;
    };
    // A level off the ladder goes to the next step in the direction asked, but beyond an end both
    // directions give that end: 400 becomes 300 even when zooming in.
    const Row rows[] = {
        {"default", 100, 110, 90},    {"one below", 90, 100, 80}, {"upper end", 300, 300, 250},
        {"lower end", 50, 67, 50},    {"between", 105, 110, 100}, {"above ladder", 400, 300, 300},
        {"below ladder", 10, 50, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ZoomedIn(row.From), row.In);
        EXPECT_EQ(ZoomedOut(row.From), row.Out);
    }
}

TEST(ZoomSteps, InThenOutComesBackToEveryStep) {
    // Stops before 300, where zooming in stays at 300 and zooming out would give 250.
    for (int level = 50; level < 300; level = ZoomedIn(level)) {
        SCOPED_TRACE(level);
        EXPECT_EQ(ZoomedOut(ZoomedIn(level)), level);
    }
}

} // namespace
