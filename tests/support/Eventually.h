#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace calmora::test {

// Waits until `condition` holds, for at most `bound` (generous: CI is a loaded machine under
// AddressSanitizer); the condition's last answer.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace calmora::test
