#pragma once

#include "platform/Clock.h"
#include "records/SessionSchedule.h"
#include "records/SqlColumn.h"

#include <SQLiteCpp/Database.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calmora {

// One user's schedules in "sessionSchedule.db" (table "schedules") of the user's folder. Removing a
// schedule only marks its row deleted, so the synchroniser can delete it on the web API later.
// Open one per action and drop it afterwards; it keeps no cache, and both programs open their own
// connections to the same file (SQLite's locking plus a 5 s busy timeout keep them apart).
// Failures are printed and give empty results; no operation throws.
class SessionScheduleManager {
public:
    static constexpr std::string_view fileName = "sessionSchedule.db";

    static constexpr std::string_view table = "schedules";
    static constexpr SqlColumn<std::string> scheduleIdEx{"scheduleId"};
    static constexpr SqlColumn<platform::TimePoint> startTimeEx{"startTime"};
    static constexpr SqlColumn<platform::TimePoint> endTimeEx{"endTime"};
    static constexpr SqlColumn<bool> recurringEx{"recurring"};
    static constexpr SqlColumn<std::string> recurringMaskEx{"recurringMask"};
    static constexpr SqlColumn<std::string> modeEx{"mode"};
    static constexpr SqlColumn<platform::TimePoint> updateTimeEx{"updateTime"};
    static constexpr SqlColumn<bool> deletedEx{"deleted"};

    // The store of the user with this id. A read-only store never creates the file; a read-write one
    // creates it (not its folder) and the table when missing. An id that names no folder gives a
    // store without a connection. `clock` stamps deletions and must outlive the store.
    SessionScheduleManager(const std::optional<std::string>& userId, bool readOnly,
                           const platform::Clock& clock = platform::systemClock());

    // The store in a given database file; the empty path is an in-memory database.
    static SessionScheduleManager atPath(const std::string& path, bool readOnly,
                                         const platform::Clock& clock = platform::systemClock());

    SessionScheduleManager(SessionScheduleManager&&) noexcept;
    SessionScheduleManager& operator=(SessionScheduleManager&&) noexcept;
    ~SessionScheduleManager();

    // The database file; empty when the user id names no folder.
    const std::string& filepath() const { return m_filepath; }
    // The open connection; nullptr when opening failed or a read-only store found no file.
    SQLite::Database* db() { return m_db.get(); }

    // Adds a row, not deleted. A uuid already stored (deleted or not) is refused and printed.
    // Each write tells whether it changed a stored row (false when it failed or found no row).
    bool insert(const SessionSchedule& schedule);
    // Overwrites the row with the schedule's uuid; the deletion mark stays as it is.
    bool update(const SessionSchedule& schedule);
    // Marks the row deleted for good and stamps its update time with now on a whole second.
    bool markDeleted(const std::string& scheduleId);

    // Rows not marked deleted / marked deleted, in the order the database gives them.
    std::vector<SessionSchedule> activeSchedules();
    std::vector<SessionSchedule> deletedSchedules();
    // The row with this uuid, deleted or not.
    std::optional<SessionSchedule> findSchedule(const std::string& scheduleId);
    // Whether a row with this uuid is stored, readable or not.
    bool containsSchedule(const std::string& scheduleId);
    // The occurrences of the seven local calendar days from the day of `from`, earliest start first:
    // active one-off schedules that end after `from`, and for each set weekday of a recurring schedule a
    // one-off copy (same uuid and mode) at its times of day, unless that copy ends before `from`.
    std::vector<SessionSchedule> upcomingSchedules(platform::TimePoint from);

private:
    explicit SessionScheduleManager(const platform::Clock& clock);
    void open(const std::string& path, bool readOnly);
    void createTable();
    std::vector<SessionSchedule> schedulesMarked(bool deleted);

    const platform::Clock* m_clock;
    std::string m_filepath;
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace calmora
