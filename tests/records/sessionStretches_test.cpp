// The runs of focus days and the total focus time read through the stored stretches give exactly what a
// pass over every session gives (the way they were worked out before the stretches were stored), in
// any time zone: across daylight-saving changes, days whose midnight a change skips, offsets of 45
// minutes, sessions that run past midnight or begin at it, gaps of every length, actual starts away
// from the planned ones, and sessions stored out of order (a late one from another device).

#include "records/SessionHistory.h"

#include "platform/LocalCalendar.h"
#include "support/TempDir.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <random>

namespace calmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::TimePoint;
using std::chrono::days;
using std::chrono::sys_days;

// The runs as one pass over every session, in planned order, made them.
std::vector<StatStreak> everySessionRuns(SessionHistory& store)
{
    platform::refreshTimeZone();
    SQLite::Statement statement(*store.db(),
                                "SELECT actualStartTime, actualEndTime, numTimesBlockingApp, "
                                "numTimesBlockingWebsite FROM sessions ORDER BY startTime, rowid");
    std::vector<StatStreak> runs;
    StatStreak run;
    std::optional<sys_days> lastDate;
    while (statement.executeStep()) {
        const TimePoint actualStart = SessionHistory::actualStartTime.read(statement.getColumn(0));
        const TimePoint actualEnd = SessionHistory::actualEndTime.read(statement.getColumn(1));
        const sys_days date = platform::localDate(actualStart);
        const TimePoint dayStart = platform::startOfLocalDate(date);
        if (lastDate) {
            const auto gap = date - *lastDate;
            if (gap > days{2} || (gap == days{2} && actualStart > dayStart)) {
                runs.push_back(run);
                run = StatStreak{};
            }
        }
        lastDate = date;
        if (!run.startDay)
            run.startDay = dayStart;
        run.endDay = dayStart;
        run.numSessions += 1;
        run.focusSeconds += SessionHistoryItem::roundedDuration(actualStart, actualEnd);
        run.numDistractorsBlocked += statement.getColumn(2).getInt64() + statement.getColumn(3).getInt64();
    }
    if (run.numSessions >= 1)
        runs.push_back(run);
    return runs;
}

std::int64_t everySessionFocus(SessionHistory& store)
{
    std::int64_t total = 0;
    for (const auto& item : store.query(std::nullopt, std::nullopt))
        total += SessionHistoryItem::roundedDuration(item.actualStartTime, item.actualEndTime);
    return total;
}

struct Session {
    TimePoint planned;
    std::chrono::seconds lateBy; // actual start minus planned start
    std::chrono::milliseconds length;
};

TimePoint local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    platform::LocalDateTime fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    fields.hour = hour;
    fields.minute = minute;
    fields.second = second;
    return platform::fromLocalDateTime(fields);
}

// Sessions written in the zone of their history: around the changes of 2024, at and past midnight.
std::vector<Session> handWritten()
{
    return {
        {local(2024, 3, 8, 23, 50), 0s, 30min},    // runs past midnight
        {local(2024, 3, 9, 20, 0), 0s, 10min},     //
        {local(2024, 3, 10, 1, 0), 0s, 10min},     // the short day
        {local(2024, 3, 12, 0, 0), 0s, 25min},     // the very start of the day after next
        {local(2024, 3, 14, 0, 0, 1), 0s, 25min},  // a second later than that: a new run
        {local(2024, 3, 15, 23, 59), 120s, 5min},  // actually started the next day
        {local(2024, 3, 17, 9, 0), -3600s, 500ms}, // rounded before adding up
        {local(2024, 3, 20, 9, 0), 0s, 1500ms},    //
        {local(2024, 11, 2, 23, 30), 0s, 20min},   // across the long day
        {local(2024, 11, 3, 1, 30), 0s, 20min},    //
        {local(2024, 11, 4, 23, 59), 0s, 20min},   //
        {local(2024, 11, 6, 0, 0), 0s, 20min},     //
        {local(2024, 11, 8, 12, 0), 30h, 20min},   // actually started well after the next one
        {local(2024, 11, 9, 8, 0), 0s, 20min},     //
    };
}

// A year of sessions at random times, with gaps of up to two and a half days, actual starts up to
// two hours off the planned ones.
std::vector<Session> randomSessions(unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> gapMinutes(0, 60 * 60);
    std::uniform_int_distribution<int> lateMinutes(-120, 120);
    std::uniform_int_distribution<int> lengthSeconds(0, 3 * 3600);
    std::vector<Session> sessions;
    TimePoint planned = local(2023, 1, 1, 7, 0);
    while (planned < local(2024, 1, 1)) {
        sessions.push_back(
            {planned, std::chrono::minutes(lateMinutes(generator)),
             std::chrono::seconds(lengthSeconds(generator)) + std::chrono::milliseconds(seed % 997)});
        planned += std::chrono::minutes(gapMinutes(generator));
    }
    return sessions;
}

class SessionStretchesTest : public testing::Test {
protected:
    // Writes the sessions of `sessions` whose index `take` picks, through one read-write store.
    void store(const std::vector<Session>& sessions, const std::function<bool(std::size_t)>& take)
    {
        SessionHistory writer(user, false);
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            if (!take(i))
                continue;
            SessionHistoryItem item;
            item.sessionId = "S" + std::to_string(i);
            item.startTime = item.endTime = sessions[i].planned;
            item.actualStartTime = sessions[i].planned + sessions[i].lateBy;
            item.actualEndTime = item.actualStartTime + sessions[i].length;
            item.numTimesBlockingApp = static_cast<std::int64_t>(i % 3);
            item.numTimesBlockingWebsite = static_cast<std::int64_t>(i % 2);
            writer.insert(item);
        }
    }

    // Compares what the stretches give with a pass over every session, in each zone, in `store`.
    static void expectAsEverySession(SessionHistory& store)
    {
        for (const char* zoneName :
             {"America/New_York", "Asia/Kathmandu", "Australia/Lord_Howe", "America/Havana"}) {
            SCOPED_TRACE(zoneName);
            test::ScopedTimeZone zone{zoneName};
            const auto expected = everySessionRuns(store);
            EXPECT_EQ(store.streaks(), expected);
            if (!expected.empty()) {
                const auto dayAfter = platform::startOfLocalDayAfter(*expected.back().endDay, 1) + 5h;
                EXPECT_EQ(store.currentAndLongestStreak(dayAfter).first, expected.back());
            }
            EXPECT_EQ(store.totalFocusSeconds(), everySessionFocus(store));
        }
    }

    // Runs `sql` on the history file as any other writer of it would.
    void execute(const std::string& sql)
    {
        SQLite::Database file((home.baseFolder() / "users" / "u1" / SessionHistory::fileName).string(),
                              SQLite::OPEN_READWRITE);
        file.exec(sql);
    }

    test::TempHome home;
    std::optional<std::string> user = "u1";
    bool folderMade = fs::create_directories(home.baseFolder() / "users" / "u1");
};

TEST_F(SessionStretchesTest, RunsAndFocusAreThoseOfEverySessionWhateverTheZoneAndOrderOfStoring)
{
    struct History {
        const char* writtenIn;
        std::vector<Session> sessions;
    };
    std::vector<History> histories;
    for (const char* zoneName :
         {"America/New_York", "America/Havana", "Asia/Kathmandu", "Australia/Lord_Howe"}) {
        test::ScopedTimeZone zone{zoneName};
        histories.push_back({zoneName, handWritten()});
    }
    {
        test::ScopedTimeZone zone{"Europe/Berlin"};
        histories.push_back({"Europe/Berlin", randomSessions(1)});
        histories.push_back({"Europe/Berlin", randomSessions(2)});
    }
    for (const auto& history : histories) {
        SCOPED_TRACE(std::string(history.writtenIn) + ", " + std::to_string(history.sessions.size()) +
                     " sessions");
        fs::remove_all(home.baseFolder() / "users" / "u1");
        fs::create_directories(home.baseFolder() / "users" / "u1");
        const auto& sessions = history.sessions;
        // Most sessions in order; every seventh one later, out of order, as a late upload arrives.
        store(sessions, [](std::size_t i) { return i % 7 != 3; });
        {
            SessionHistory reader(user, true);
            expectAsEverySession(reader);
        }
        store(sessions, [](std::size_t i) { return i % 7 == 3; });
        SessionHistory reader(user, true);
        expectAsEverySession(reader);
        EXPECT_EQ(reader.earliestStartTime(), sessions.front().planned);

        // Sessions added after the stretches were stored, seen before any store brings them up to date,
        // and once the writer has added them on.
        {
            SessionHistory writer(user, false);
            SessionHistoryItem later;
            later.sessionId = "later";
            later.startTime = later.endTime = later.actualStartTime = sessions.back().planned + 47h;
            later.actualEndTime = later.actualStartTime + 25min;
            writer.insert(later);
            SessionHistory whileWriting(user, true);
            expectAsEverySession(whileWriting);
        }
        SessionHistory afterwards(user, true);
        expectAsEverySession(afterwards);
    }
}

// The stretches stored are made afresh where they do not hold what the sessions say: none stored (a file
// from before they were kept) and sessions removed or changed by another writer of the file.
TEST_F(SessionStretchesTest, StretchesThatDoNotMatchTheSessionsAreMadeAfresh)
{
    test::ScopedTimeZone zone{"America/New_York"};
    const auto sessions = handWritten();
    struct Change {
        const char* what;
        const char* sql;
    };
    const std::vector<Change> changes = {
        {"a file from before the stretches were kept",
         "DROP TRIGGER IF EXISTS sessionStretchesForgetOnDelete; DROP TRIGGER IF EXISTS "
         "sessionStretchesForgetOnUpdate; "
         "DROP TABLE sessionStretches; DROP TABLE sessionStretchesCover"},
        {"a session in a run removed (the run breaks)", "DELETE FROM sessions WHERE sessionId = 'S1'"},
        {"the last sessions removed, then one added with a row id used before",
         "DELETE FROM sessions WHERE sessionId IN ('S12', 'S13'); "
         "INSERT INTO sessions SELECT 'again', scheduleId, startTime, endTime, actualStartTime, "
         "actualEndTime, synced, mode, numTimesBlockingApp, numTimesBlockingWebsite FROM sessions "
         "WHERE sessionId = 'S11'"},
        {"an actual start moved", "UPDATE sessions SET actualStartTime = '2024-03-11T12:00:00.000' "
                                  "WHERE sessionId = 'S2'"},
        {"blocks counted afresh", "UPDATE sessions SET numTimesBlockingWebsite = 40 WHERE sessionId = 'S9'"},
        {"every session removed", "DELETE FROM sessions"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        fs::remove_all(home.baseFolder() / "users" / "u1");
        fs::create_directories(home.baseFolder() / "users" / "u1");
        store(sessions, [](std::size_t) { return true; });
        execute(change.sql);
        {
            SessionHistory reader(user, true);
            expectAsEverySession(reader);
        }
        // A read-write store stores them afresh as it closes, and they are read as stored.
        {
            SessionHistory writer(user, false);
        }
        {
            SessionHistory reader(user, true);
            expectAsEverySession(reader);
        }
        const auto stored = SessionHistory(user, true).stretches();
        if (!stored.empty()) {
            execute("UPDATE sessionStretches SET focusSeconds = focusSeconds + 1");
            EXPECT_NE(SessionHistory(user, true).stretches(), stored);
            execute("DELETE FROM sessionStretchesCover");
            EXPECT_EQ(SessionHistory(user, true).stretches(), stored);
        }
    }
}

TEST_F(SessionStretchesTest, AnEmptyOrUnreadableHistoryHasNoRunsAndNoFocus)
{
    {
        SessionHistory none(std::nullopt, true);
        EXPECT_TRUE(none.streaks().empty());
        EXPECT_EQ(none.totalFocusSeconds(), 0);
        EXPECT_EQ(none.earliestStartTime(), std::nullopt);
    }
    SessionHistory empty(user, false);
    EXPECT_TRUE(empty.streaks().empty());
    EXPECT_EQ(empty.totalFocusSeconds(), 0);
    EXPECT_EQ(empty.earliestStartTime(), std::nullopt);
}

} // namespace
} // namespace calmora
