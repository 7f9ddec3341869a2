#pragma once

#include "platform/Clock.h"
#include "records/SessionHistoryItem.h"
#include "records/SessionStretch.h"
#include "records/SqlColumn.h"
#include "records/StatDaily.h"
#include "records/StatStreak.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calmora {

// One user's finished focus sessions: "sessionHistory.db" in the user folder, table "sessions".
// A store object serves one action on one thread: it opens the file, the caller inserts or queries, and
// dropping it closes the connection. Both programs open the same file; SQLite's locking plus a 5 s busy
// timeout keep them apart. No failure leaves the store: it is printed or logged and reads as empty.
// The program only ever adds sessions. Beside them the file keeps their stretches (see SessionStretch),
// which a read-write store brings up to date as it closes.
class SessionHistory {
public:
    static constexpr std::string_view fileName = "sessionHistory.db";

    // The table and its typed columns, in table order. Other code that builds its own statements on
    // db() names them through these and binds every value with the column's bind().
    static constexpr std::string_view table = "sessions";
    static constexpr SqlColumn<std::string> sessionId{"sessionId"};
    static constexpr SqlColumn<std::optional<std::string>> scheduleId{"scheduleId"};
    static constexpr SqlColumn<platform::TimePoint> startTime{"startTime"};
    static constexpr SqlColumn<platform::TimePoint> endTime{"endTime"};
    static constexpr SqlColumn<platform::TimePoint> actualStartTime{"actualStartTime"};
    static constexpr SqlColumn<platform::TimePoint> actualEndTime{"actualEndTime"};
    static constexpr SqlColumn<bool> synced{"synced"};
    static constexpr SqlColumn<std::string> mode{"mode"};
    static constexpr SqlColumn<std::int64_t> numTimesBlockingApp{"numTimesBlockingApp"};
    static constexpr SqlColumn<std::int64_t> numTimesBlockingWebsite{"numTimesBlockingWebsite"};
    // The indexes that day and range reads (startTime) and the unsynced rows (synced, startTime) go
    // through; read-write opens create them.
    static constexpr std::string_view startTimeIndex = "sessions_startTime";
    static constexpr std::string_view syncedIndex = "sessions_synced";

    // Opens the history of `userId` (absent counts as empty). A read-only store never creates the file;
    // a read-write one creates it (not its folder) and the table when missing. An id that names no
    // folder gives a store without a connection.
    SessionHistory(const std::optional<std::string>& userId, bool readOnly);
    ~SessionHistory();
    SessionHistory(const SessionHistory&) = delete;
    SessionHistory& operator=(const SessionHistory&) = delete;

    const std::string& path() const { return m_path; }
    // The open connection; nullptr when opening failed or a read-only store found no file.
    SQLite::Database* db() { return m_db.get(); }

    // Adds the item as a row (tickedDuration is not stored) and says whether it went in. A failure, such
    // as a sessionId already stored, goes to the log and leaves the stored rows as they were. A single
    // row goes ahead of an import running in this process, so a session's end never waits behind one.
    bool insert(const SessionHistoryItem& item);
    // Whether a row with this sessionId is stored; a store without a database or a failed read says no.
    bool contains(const std::string& sessionId);
    // Adds the items not stored yet, marked synced, a bounded batch per transaction: between batches
    // a writer of this process that waits gets its turn, and another program's writer its chance.
    // Returns how many went in, and through `complete` whether every batch was written.
    std::size_t importMissing(const std::vector<SessionHistoryItem>& items, bool& complete);
    // Stored items with from <= startTime < to (a missing bound leaves that side open), newest
    // startTime first; empty on any failure.
    std::vector<SessionHistoryItem> query(std::optional<platform::TimePoint> from,
                                          std::optional<platform::TimePoint> to);
    // Stored items not yet synced, newest startTime first; empty on any failure.
    std::vector<SessionHistoryItem> unsyncedItems();

    // Focus statistics, in the process's time zone at the time of the call.
    // One entry per local calendar day from the day of `from` to the day of `to`, oldest first.
    std::vector<StatDaily> dailyStats(platform::TimePoint from, platform::TimePoint to);
    // The seven days of the calendar week holding `date`, the locale's first weekday first.
    std::vector<StatDaily> weeklyStats(platform::TimePoint date);
    // Every run of sessions on consecutive days, oldest run first.
    std::vector<StatStreak> streaks();
    // The current streak (its last day is today or yesterday) and the longest one (most days, then most
    // focus seconds, then the older run).
    std::pair<std::optional<StatStreak>, std::optional<StatStreak>>
    currentAndLongestStreak(platform::TimePoint now);
    // The focus time of every stored session, each rounded to whole seconds; 0 on any failure.
    std::int64_t totalFocusSeconds();
    // The earliest planned start of a stored session; nothing for an empty history or on any failure.
    std::optional<platform::TimePoint> earliestStartTime();
    // The stretches of every stored session, oldest first; throws on failure.
    std::vector<SessionStretch> stretches();

private:
    // Stretches and the last session they cover (by row id and by its planned start as stored).
    struct Stretches {
        std::vector<SessionStretch> stretches;
        std::int64_t coveredRow = 0;
        std::string lastStartTime;
    };
    // The stored stretches, empty where none are stored.
    Stretches storedStretches();
    // Adds the sessions stored after those `stretches` cover; false (and `stretches` half changed)
    // when one of them comes before the last one covered.
    bool addSessionsAfter(Stretches& stretches);
    Stretches currentStretches();
    void keepStretchesInStep();

    void open(bool readOnly);
    std::vector<SessionHistoryItem> readItems(const std::string& sql,
                                              const std::function<void(SQLite::Statement&)>& bind);
    std::vector<StatDaily> dailyStatsOfDates(std::chrono::sys_days first, std::chrono::sys_days last);

    std::string m_path;
    bool m_readOnly = true;
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace calmora
