/*
 * Blocks the calling thread while it polls a condition against a steady-clock deadline, so a
 * change of the wall clock neither stretches nor cuts the wait.
 */
#include "support/waiting.h"

#include <algorithm>
#include <thread>

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds poll) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        // With poll at 50 ms and 20 ms left, it sleeps 20. Under a millisecond left rounds down to
        // 0, and the loop then spins briefly up to the deadline.
        std::this_thread::sleep_for(
            std::min(poll, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
        if (Clock::now() >= deadline) {
            return condition();
        }
    }
}
