#pragma once

#include "platform/Clock.h"
#include "records/SessionHistoryItem.h"

#include <optional>
#include <string>

namespace calmora {

// The row that the helper wrote into the history of `userId` when it ended the session `sessionId`
// planned to start at `startTime`: its true start and end. None while the session is not recorded (it
// still runs, or its row could not be written yet). Reads the store, so it runs off the interface thread.
std::optional<SessionHistoryItem> recordedSession(const std::string& userId, const std::string& sessionId,
                                                  std::optional<platform::TimePoint> startTime);

} // namespace calmora
