#include "screens/home/Countdown.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace calmora {

namespace {

// Whole seconds toward zero, held inside what the label can show (dates centuries apart still give a
// finite, representable count instead of overflowing).
std::int64_t truncatedSeconds(double seconds)
{
    constexpr double kLimit = 9.0e15;
    if (!std::isfinite(seconds))
        return seconds > 0 ? static_cast<std::int64_t>(kLimit) : -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(std::trunc(std::clamp(seconds, -kLimit, kLimit)));
}

} // namespace

std::optional<Countdown> countdownOf(const BlockSession& session, platform::TimePoint now)
{
    if (!session.actualStartTime || !session.endTime)
        return std::nullopt;
    Countdown step;
    step.total = platform::secondsBetween(*session.actualStartTime, *session.endTime);
    step.elapsed = platform::secondsBetween(*session.actualStartTime, now);
    step.left = truncatedSeconds(step.total - step.elapsed);
    step.shown = step.left > 0 ? step.left : 0;
    return step;
}

double remainingFraction(const Countdown& countdown)
{
    if (!(countdown.total > 0))
        return 0.0;
    return (countdown.total - countdown.elapsed) / countdown.total;
}

QString countdownText(std::int64_t shown)
{
    // Not localized: the digits read the same in every language.
    const std::int64_t seconds = shown < 0 ? 0 : shown;
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(seconds / 60),
                             static_cast<long long>(seconds % 60));
}

int concludeMinutes(const NavigationData& data)
{
    std::int64_t seconds = 0;
    if (const auto session = data.session())
        seconds = session->actualDuration();
    else if (const auto integer = data.integer())
        seconds = *integer;
    else
        return 0;
    const double minutes = static_cast<double>(seconds) / 60.0 + 0.5;
    return static_cast<int>(std::clamp(std::trunc(minutes), -2.0e9, 2.0e9));
}

} // namespace calmora
