/*
 * Provides one shared clock and a time difference that falls back to floating point when the
 * integer subtraction would overflow.
 */
#include "platform/Clock.h"

namespace calmora::platform {

const Clock& systemClock()
{
    static const SystemClock clock;
    return clock;
}

double secondsBetween(TimePoint from, TimePoint to)
{
    using Seconds = std::chrono::duration<double>;
    TimePoint::rep difference = 0;
    if (!__builtin_sub_overflow(to.time_since_epoch().count(), from.time_since_epoch().count(), &difference))
        return Seconds(TimePoint::duration(difference)).count();
    // Each side becomes a double before the subtraction, which gives up fine precision but stays
    // in range.
    return Seconds(to.time_since_epoch()).count() - Seconds(from.time_since_epoch()).count();
}

} // namespace calmora::platform
