#include "screens/home/RecordedSession.h"

#include "records/SessionHistory.h"

#include <chrono>

namespace calmora {

std::optional<SessionHistoryItem> recordedSession(const std::string& userId, const std::string& sessionId,
                                                  std::optional<platform::TimePoint> startTime)
{
    // Rows are read by their planned start: a minute either side of it leaves room for the precision of
    // the stored dates without reading the whole history.
    std::optional<platform::TimePoint> from;
    std::optional<platform::TimePoint> to;
    if (startTime) {
        from = *startTime - std::chrono::minutes(1);
        to = *startTime + std::chrono::minutes(1);
    }
    for (auto& item : SessionHistory(userId, true).query(from, to)) {
        if (item.sessionId == sessionId)
            return std::move(item);
    }
    return std::nullopt;
}

} // namespace calmora
