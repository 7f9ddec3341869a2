#pragma once

#include "platform/Clock.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace calmora {

// Which schedules the web API has held, as far as this device has seen: for each uuid the update time
// of the copy last seen there (fetched, created or updated). A schedule that the web API held and no
// longer does was deleted on another device; with this the schedule phase tells that apart from a
// schedule that was never uploaded. Kept per user in the synchroniser's own file beside the stores,
// so the stores keep their formats.
class WebHeldSchedules {
public:
    static constexpr std::string_view fileName = "webHeldSchedules.json";

    // Reads the file in `userFolder`; a missing file holds nothing, an unreadable one holds nothing
    // and says so through `log`. An empty folder keeps everything in memory only.
    WebHeldSchedules(const std::string& userFolder, std::function<void(const std::string&)> log);

    // The update time of the copy last seen on the web API; nothing when it never held the uuid.
    std::optional<platform::TimePoint> lastSeen(const std::string& uuid) const;
    void remember(const std::string& uuid, platform::TimePoint updateTime);
    void forget(const std::string& uuid);
    // Forgets every uuid outside `uuids`.
    void keepOnly(const std::set<std::string>& uuids);

    // Writes the file (atomically) when anything changed since it was read.
    void save();

private:
    std::string m_path;
    std::function<void(const std::string&)> m_log;
    std::map<std::string, platform::TimePoint> m_held;
    bool m_changed = false;
};

} // namespace calmora
