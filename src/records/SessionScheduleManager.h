#pragma once

#include "records/SessionSchedule.h"

#include <SQLiteCpp/Database.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calmora {

// One user's schedules in "sessionSchedule.db" (table "schedules") of the user's folder. Removing a
// schedule only marks its row deleted, so the synchroniser can delete it on the web API later.
// Open one per action and drop it afterwards; it keeps no cache. Failures are printed and give
// empty results; no operation throws.
class SessionScheduleManager {
public:
    // The store of the user with this id in the base folder; read-only never creates the file.
    SessionScheduleManager(const std::optional<std::string>& userId, bool readOnly);

    // The store in a given database file; the empty path is an in-memory database.
    static SessionScheduleManager atPath(const std::string& path, bool readOnly);

    SessionScheduleManager(SessionScheduleManager&&) noexcept;
    SessionScheduleManager& operator=(SessionScheduleManager&&) noexcept;
    ~SessionScheduleManager();

    const std::string& filepath() const { return m_filepath; }
    bool isOpen() const { return m_db != nullptr; }

    void insert(const SessionSchedule& schedule);
    // Overwrites the row with the schedule's uuid; the deletion mark stays as it is.
    void update(const SessionSchedule& schedule);
    // Marks the row deleted and stamps its update time with now.
    void markDeleted(const std::string& scheduleId);

    std::vector<SessionSchedule> activeSchedules();
    std::vector<SessionSchedule> deletedSchedules();
    // Finds rows marked deleted too.
    std::optional<SessionSchedule> findSchedule(const std::string& scheduleId);
    // The occurrences of the seven days from the start of `from`'s local day, earliest start first.
    std::vector<SessionSchedule> upcomingSchedules(SessionSchedule::TimePoint from);

private:
    SessionScheduleManager() = default;
    void open(const std::string& path, bool readOnly);
    void createTable();
    std::vector<SessionSchedule> schedulesMarked(bool deleted);

    std::string m_filepath;
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace calmora
