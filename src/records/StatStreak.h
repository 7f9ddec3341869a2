#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <optional>

namespace calmora {

// A run of sessions on consecutive local calendar days.
struct StatStreak {
    std::optional<platform::TimePoint> startDay; // local midnight of the day of the run's first session
    std::optional<platform::TimePoint> endDay;   // local midnight of the day of the run's last session
    std::int64_t focusSeconds = 0;
    std::int64_t numSessions = 0;
    std::int64_t numDistractorsBlocked = 0; // applications hidden plus browser tabs redirected

    // The run's length in days, both ends included; 0 while either day is absent.
    std::int64_t numDays() const;

    bool operator==(const StatStreak&) const = default;
};

} // namespace calmora
