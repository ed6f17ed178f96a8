#include "harness/network.h"

#include <gtest/gtest.h>

// Each test runs as a process of its own (CTest starts one per test), so each gets its own network
// before anything else runs.
int main(int argc, char** argv) {
    e2e::IsolateNetwork();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
