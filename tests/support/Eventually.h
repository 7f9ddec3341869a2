#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>

namespace calmora::test {

// The longest a test waits for something that is bound to happen: `bound`, times the factor in
// CALMORA_TEST_WAIT_SCALE where that is set (a slow or crowded machine raises it; below 1 is ignored).
inline std::chrono::milliseconds waitBound(std::chrono::milliseconds bound)
{
    static const double scale = [] {
        const char* text = std::getenv("CALMORA_TEST_WAIT_SCALE");
        if (text == nullptr)
            return 1.0;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        return end != text && value > 1.0 ? value : 1.0;
    }();
    return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(bound.count()) * scale));
}

// Waits until `condition` holds, for at most waitBound(`bound`) (generous: CI is a loaded machine under
// AddressSanitizer); the condition's last answer. The one wait of the tests: every other waits through it.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + waitBound(bound);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace calmora::test
