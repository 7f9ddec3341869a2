#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <vector>

namespace calmora {

// Sessions that follow each other in planned order (start time, then the order they were stored) and
// whose actual starts lie less than `kStretchBreak` apart, one to the next. A local calendar day
// without a session cannot fall between two such sessions in any time zone (offsets change by two
// hours at most within a day), so a run of focus days never breaks inside a stretch: runs are worked
// out from the stretches, in the time zone of the moment, while the stretches do not depend on it.
struct SessionStretch {
    platform::TimePoint firstStart; // the actual start of its first session
    platform::TimePoint lastStart;  // the actual start of its last session
    std::int64_t numSessions = 0;
    std::int64_t focusSeconds = 0;
    std::int64_t numDistractorsBlocked = 0;

    bool operator==(const SessionStretch&) const = default;
};

inline constexpr auto kStretchBreak = std::chrono::hours(18);

// Adds a session that comes after every one added before, in planned order.
void addToStretches(std::vector<SessionStretch>& stretches, platform::TimePoint actualStart,
                    std::int64_t focusSeconds, std::int64_t distractorsBlocked);

} // namespace calmora
