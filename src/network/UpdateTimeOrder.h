#pragma once

#include <chrono>

namespace calmora {

// Whether `candidate` is a newer version than `current`. Update times travel to the web API in whole
// seconds, so they are compared on whole seconds: a copy saved at a fraction of a second is the same
// version as its echo from the web API, not a newer one to send again on every pass.
inline bool isLater(std::chrono::system_clock::time_point candidate,
                    std::chrono::system_clock::time_point current)
{
    return std::chrono::floor<std::chrono::seconds>(candidate) >
           std::chrono::floor<std::chrono::seconds>(current);
}

} // namespace calmora
