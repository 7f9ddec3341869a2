/*
 * Builds a session that starts now and ends after the chosen menu entry's seconds: an entry of
 * 1500 would end it 25 minutes later. An index outside the menu gives no session.
 */
#include "screens/home/ImmediateSession.h"

namespace calmora {

std::optional<BlockSession> makeImmediateSession(int durationIndex, std::optional<std::string> mode,
                                                 platform::TimePoint now)
{
    if (durationIndex < 0 || durationIndex >= static_cast<int>(kElapsedTimeMenu.size()))
        return std::nullopt;
    BlockSession session;
    session.startTime = now;
    session.endTime = now + std::chrono::seconds(kElapsedTimeMenu[static_cast<std::size_t>(durationIndex)]);
    session.actualStartTime = now;
    session.mode = std::move(mode);
    return session;
}

} // namespace calmora
