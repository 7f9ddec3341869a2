#pragma once

#include "records/SessionSchedule.h"

#include <cstdint>
#include <vector>

namespace calmora {

// What the main window asks of the pages that the helper's notices concern. The home page, the running
// session's page and the blocklist page implement these; the main window finds them as the page on top.
class HomePageOperations {
public:
    virtual ~HomePageOperations() = default;
    virtual void refreshActiveSession() = 0;
    virtual void sessionEnded(std::int64_t duration) = 0;
    virtual void reloadStatistics() = 0;
    // Replaces the coming sessions the page lists and reloads its table.
    virtual void replaceSchedules(std::vector<SessionSchedule> schedules) = 0;
};

class RunningSessionPageOperations {
public:
    virtual ~RunningSessionPageOperations() = default;
    // The helper ended a session after `duration` seconds (-1 when it cannot tell).
    virtual void sessionEnded(std::int64_t duration) = 0;
};

class BlocklistsPageOperations {
public:
    virtual ~BlocklistsPageOperations() = default;
    virtual void reloadBlocklists() = 0;
};

} // namespace calmora
