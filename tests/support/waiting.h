#pragma once

#include <chrono>
#include <functional>

// Calls condition every poll until it holds or timeout has passed; it is called at least once,
// and once more after the last sleep. Whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds poll = std::chrono::milliseconds(50));
