#pragma once

#include "app/navigation/NavigationData.h"
#include "platform/Clock.h"
#include "records/BlockSession.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace calmora {

// One step of a running session's countdown, worked out from the session's dates and the time alone,
// so a late or skipped step never shifts what is shown.
struct Countdown {
    double total = 0;       // seconds from actualStartTime to endTime
    double elapsed = 0;     // seconds from actualStartTime to now
    std::int64_t left = 0;  // total - elapsed, truncated toward zero
    std::int64_t shown = 0; // left when above 0, else 0

    // The part of the ring still to go: shown / total; an empty ring when the session has no length.
    double fraction() const { return total > 0 ? static_cast<double>(shown) / total : 0.0; }
    // The session is over on the page once less than one whole second is left.
    bool finished() const { return left <= 0; }
};

// The countdown of a session at `now`; nothing when it lacks actualStartTime or endTime.
std::optional<Countdown> countdownOf(const BlockSession& session, platform::TimePoint now);
// The ring's starting point when the page appears: the exact part still to go, (total - elapsed) /
// total, without the truncation of `left`; 0 for a session without length.
double remainingFraction(const Countdown& countdown);
// "MM:SS": whole minutes (not wrapped into hours, so 119:59 for two hours) and the seconds left over.
QString countdownText(std::int64_t shown);

// The minutes the complete page reports for what it was given: a session's actual duration or a number
// of seconds, rounded half up (89 s is 1, 90 s is 2, -1 is 0); 0 for anything else.
int concludeMinutes(const NavigationData& data);

} // namespace calmora
