#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <optional>

namespace calmora {

// The focus of one local calendar day.
struct StatDaily {
    std::optional<platform::TimePoint> date; // local midnight that begins the day; always set in results
    std::int64_t focusSeconds = 0;           // sum of the rounded actual durations of the day's sessions
    std::int64_t numSessions = 0;            // sessions whose startTime falls on the day

    bool operator==(const StatDaily&) const = default;
};

} // namespace calmora
