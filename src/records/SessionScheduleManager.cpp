/*
 * Stores schedules as rows of a SQLite table and turns them back into SessionSchedule values,
 * reporting problems on standard output instead of throwing. Both ways of building a store end in
 * `open`, which leaves a connection in `m_db` or none, and each operation checks that pointer
 * before it prepares a statement. Writes go through `bindValues` and full-row reads through
 * `rowToSchedule`, so placeholder and column order are shared contracts between the SQL texts and
 * these helpers. `upcomingSchedules` works on the rows not marked deleted and expands weekly ones
 * into dated copies in memory, writing nothing back.
 */
#include "records/SessionScheduleManager.h"

#include "platform/LocalCalendar.h"
#include "records/BtConfig.h"
#include "records/DateTextHelpers.h"
#include "records/StoreFile.h"
#include "records/User.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace calmora {

namespace {

// The default of 0 for "deleted" is what makes a new row live, because `insert` does not name that
// column. "recurringMask" cannot be null, so a schedule without a mask is stored with the empty
// text.
constexpr const char* kCreateTable = R"(CREATE TABLE IF NOT EXISTS "schedules" ()"
                                     R"("scheduleId" TEXT PRIMARY KEY NOT NULL, )"
                                     R"("startTime" TEXT NOT NULL, )"
                                     R"("endTime" TEXT NOT NULL, )"
                                     R"("recurring" INTEGER NOT NULL, )"
                                     R"("recurringMask" TEXT NOT NULL, )"
                                     R"("mode" TEXT NOT NULL, )"
                                     R"("updateTime" TEXT NOT NULL, )"
                                     R"("deleted" INTEGER NOT NULL DEFAULT 0))";

// `rowToSchedule` reads these columns by position, 0 to 6, so a change of order here must be
// repeated there. The text ends in a space so that a WHERE clause can be appended directly.
constexpr const char* kSelectColumns = R"(SELECT "scheduleId", "startTime", "endTime", "recurring", )"
                                       R"("recurringMask", "mode", "updateTime" FROM "schedules" )";

void printError(std::string_view prefix, const std::exception& error)
{
    std::cout << prefix << error.what() << std::endl;
}

// A row of kSelectColumns; nothing (and a printed line) for a row that does not hold the stored forms.
std::optional<SessionSchedule> rowToSchedule(SQLite::Statement& row)
{
    using M = SessionScheduleManager;
    try {
        const bool recurring = M::recurringEx.read(row.getColumn(3));
        // The mask starts out absent and is filled in below only for a recurring row. Parsing the
        // stored empty text of a one-off row would give seven clear flags instead of no mask, and
        // the schedule would no longer compare equal to the one that was saved.
        SessionSchedule schedule(M::startTimeEx.read(row.getColumn(1)), M::endTimeEx.read(row.getColumn(2)),
                                 M::modeEx.read(row.getColumn(5)), recurring, std::nullopt,
                                 M::scheduleIdEx.read(row.getColumn(0)));
        // The constructor has just stamped the current time, so the stored time must replace it;
        // otherwise each schedule read would look freshly changed when synchronising.
        schedule.updateTime = M::updateTimeEx.read(row.getColumn(6));
        if (recurring)
            schedule.recurringMask = parseRecurringMask(M::recurringMaskEx.read(row.getColumn(4)));
        return schedule;
    } catch (const std::exception& error) {
        printError("schedule row skipped: ", error);
        return std::nullopt;
    }
}

// Binds the six stored values of a schedule, in table order, from the placeholder `first` on.
void bindValues(SQLite::Statement& statement, int first, const SessionSchedule& schedule)
{
    using M = SessionScheduleManager;
    // Takes the placeholders `first` to `first + 5`. `insert` passes 2 because the id comes first
    // in its statement (values in 2 to 7); `update` passes 1 and binds the id last, as 7.
    M::startTimeEx.bind(statement, first, schedule.startTime);
    M::endTimeEx.bind(statement, first + 1, schedule.endTime);
    M::recurringEx.bind(statement, first + 2, schedule.recurring);
    M::recurringMaskEx.bind(statement, first + 3, schedule.maskText());
    M::modeEx.bind(statement, first + 4, schedule.mode);
    M::updateTimeEx.bind(statement, first + 5, schedule.updateTime);
}

// The instant of a time of day on a local calendar date.
platform::TimePoint atTimeOfDay(platform::TimePoint day, HourAndMinute time)
{
    // Only the date of `day` survives: with a `day` of 4 March 00:00 and a time of 9:05, the
    // result is 4 March 9:05:00 local time. Going through calendar fields keeps the wall-clock
    // time whatever the day's offset from UTC.
    platform::LocalDateTime local = platform::toLocalDateTime(day);
    local.hour = time.hour;
    local.minute = time.minute;
    local.second = 0;
    return platform::fromLocalDateTime(local);
}

} // namespace

SessionScheduleManager::SessionScheduleManager(const platform::Clock& clock) : m_clock(&clock) {}

SessionScheduleManager::SessionScheduleManager(const std::optional<std::string>& userId, bool readOnly,
                                               const platform::Clock& clock)
    : m_clock(&clock)
{
    // An absent id is looked up as the empty text. When no folder results, both `m_filepath` and
    // `m_db` stay empty, and later calls return their empty results.
    const auto folder = User::userFolderFor(userId.value_or(std::string()));
    if (!folder)
        return;
    m_filepath = *folder + "/" + std::string(fileName);
    open(m_filepath, readOnly);
}

SessionScheduleManager SessionScheduleManager::atPath(const std::string& path, bool readOnly,
                                                      const platform::Clock& clock)
{
    SessionScheduleManager store(clock);
    store.m_filepath = path;
    store.open(path, readOnly);
    return store;
}

// Moving hands over the connection and leaves the source with a null `m_db`, so a moved-from store
// behaves like one that failed to open.
SessionScheduleManager::SessionScheduleManager(SessionScheduleManager&&) noexcept = default;
SessionScheduleManager& SessionScheduleManager::operator=(SessionScheduleManager&&) noexcept = default;
SessionScheduleManager::~SessionScheduleManager() = default;

void SessionScheduleManager::open(const std::string& path, bool readOnly)
{
    // `readOnly` has no effect on this branch: a new in-memory database is empty and has to be
    // writable for its table to be created.
    if (path.empty()) {
        try {
            m_db =
                std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            createTable();
        } catch (const std::exception& error) {
            printError("", error);
        }
        return;
    }

    StoreFile store = openStoreFile(path, readOnly, kCreateTable);
    // The connection is taken over before the failure is looked at, so `m_db` holds whatever the
    // helper returned, and a failure is only printed here.
    m_db = std::move(store.db);
    if (store.failure) {
        const auto& [step, message] = *store.failure;
        const char* prefix = step == StoreOpenStep::OpenExisting ? "schedule open "
                             : step == StoreOpenStep::Create     ? "schedule init "
                                                                 : "";
        std::cout << prefix << message << std::endl;
    }
}

void SessionScheduleManager::createTable()
{
    if (!m_db)
        return;
    try {
        m_db->exec(kCreateTable);
    } catch (const std::exception& error) {
        printError("", error);
    }
}

bool SessionScheduleManager::insert(const SessionSchedule& schedule)
{
    if (!m_db)
        return false;
    try {
        SQLite::Statement statement(*m_db,
                                    R"(INSERT INTO "schedules" ("scheduleId", "startTime", "endTime", )"
                                    R"("recurring", "recurringMask", "mode", "updateTime") )"
                                    R"(VALUES (?, ?, ?, ?, ?, ?, ?))");
        scheduleIdEx.bind(statement, 1, schedule.uuid);
        bindValues(statement, 2, schedule);
        // A uuid that is already stored violates the primary key, which makes `exec` throw, so a
        // duplicate ends in the handler and gives false.
        return statement.exec() > 0;
    } catch (const std::exception& error) {
        printError("", error);
        return false;
    }
}

bool SessionScheduleManager::update(const SessionSchedule& schedule)
{
    if (!m_db)
        return false;
    try {
        SQLite::Statement statement(*m_db,
                                    R"(UPDATE "schedules" SET "startTime" = ?, "endTime" = ?, )"
                                    R"("recurring" = ?, "recurringMask" = ?, "mode" = ?, "updateTime" = ? )"
                                    R"(WHERE "scheduleId" = ?)");
        bindValues(statement, 1, schedule);
        scheduleIdEx.bind(statement, 7, schedule.uuid);
        // `exec` returns the number of changed rows, so an unknown uuid gives 0 and therefore
        // false without an exception.
        return statement.exec() > 0;
    } catch (const std::exception& error) {
        printError("", error);
        return false;
    }
}

bool SessionScheduleManager::markDeleted(const std::string& scheduleId)
{
    if (!m_db)
        return false;
    try {
        SQLite::Statement statement(
            *m_db, R"(UPDATE "schedules" SET "deleted" = ?, "updateTime" = ? WHERE "scheduleId" = ?)");
        deletedEx.bind(statement, 1, true);
        // Floored like the stamp the SessionSchedule constructor sets, so both kinds of change
        // compare at the same precision: 12:00:05.900 becomes 12:00:05. Marking a row that is
        // already deleted matches it again and renews this time.
        updateTimeEx.bind(statement, 2, std::chrono::floor<std::chrono::seconds>(m_clock->now()));
        scheduleIdEx.bind(statement, 3, scheduleId);
        return statement.exec() > 0;
    } catch (const std::exception& error) {
        printError("", error);
        return false;
    }
}

std::vector<SessionSchedule> SessionScheduleManager::activeSchedules()
{
    return schedulesMarked(false);
}

std::vector<SessionSchedule> SessionScheduleManager::deletedSchedules()
{
    return schedulesMarked(true);
}

std::vector<SessionSchedule> SessionScheduleManager::schedulesMarked(bool deleted)
{
    std::vector<SessionSchedule> schedules;
    if (!m_db)
        return schedules;
    try {
        SQLite::Statement statement(*m_db, std::string(kSelectColumns) + R"(WHERE "deleted" = ?)");
        deletedEx.bind(statement, 1, deleted);
        while (statement.executeStep()) {
            // An unreadable row drops out alone and the loop goes on, whereas an exception from
            // stepping discards the rows gathered so far.
            if (auto schedule = rowToSchedule(statement))
                schedules.push_back(std::move(*schedule));
        }
    } catch (const std::exception& error) {
        printError("", error);
        return {};
    }
    return schedules;
}

std::optional<SessionSchedule> SessionScheduleManager::findSchedule(const std::string& scheduleId)
{
    if (!m_db)
        return std::nullopt;
    try {
        SQLite::Statement statement(*m_db, std::string(kSelectColumns) + R"(WHERE "scheduleId" = ?)");
        scheduleIdEx.bind(statement, 1, scheduleId);
        // The id is the primary key, so one step is enough. An unreadable row also gives nothing
        // here; `containsSchedule` can tell that case from a missing row.
        if (statement.executeStep())
            return rowToSchedule(statement);
    } catch (const std::exception& error) {
        printError("", error);
    }
    return std::nullopt;
}

bool SessionScheduleManager::containsSchedule(const std::string& scheduleId)
{
    if (!m_db)
        return false;
    try {
        SQLite::Statement statement(*m_db, R"(SELECT COUNT(*) FROM "schedules" WHERE "scheduleId" = ?)");
        scheduleIdEx.bind(statement, 1, scheduleId);
        // Counting touches none of the row's values, so a row that `rowToSchedule` would reject
        // still counts as stored.
        return statement.executeStep() && statement.getColumn(0).getInt64() > 0;
    } catch (const std::exception& error) {
        printError("", error);
        return false;
    }
}

std::vector<SessionSchedule> SessionScheduleManager::upcomingSchedules(platform::TimePoint from)
{
    const platform::TimePoint firstDay = platform::startOfLocalDay(from);
    std::vector<SessionSchedule> occurrences;
    for (SessionSchedule& schedule : activeSchedules()) {
        if (!schedule.recurring) {
            // A one-off schedule that ends exactly at `from` is left out. Its start is not limited
            // to the seven days, so one planned for next month is listed too.
            if (schedule.endTime > from)
                occurrences.push_back(std::move(schedule));
            continue;
        }
        if (!schedule.recurringMask)
            continue;
        const HourAndMinute start = hourAndMinute(schedule.startTime);
        const HourAndMinute end = hourAndMinute(schedule.endTime);
        // Calendar days, not 86400-second steps, so a daylight-saving change inside the week keeps
        // every occurrence at the times of day the user chose.
        for (int k = 0; k < 7; ++k) {
            const platform::TimePoint day = platform::addLocalDays(firstDay, k);
            // Weekday numbers start at 1 while the mask starts at index 0 with Sunday, so
            // Wednesday, number 4, looks up flag 3. The size check below treats days beyond a
            // short mask as not chosen.
            const auto weekdayIndex = static_cast<std::size_t>(platform::localWeekday(day) - 1);
            if (weekdayIndex >= schedule.recurringMask->size() || !(*schedule.recurringMask)[weekdayIndex])
                continue;
            const platform::TimePoint occurrenceEnd = atTimeOfDay(day, end);
            // Drops what is already over today: with `from` at 10:00, a window from 8:00 to 9:00
            // is skipped, while one ending at exactly 10:00 stays.
            if (occurrenceEnd < from)
                continue;
            // The copy keeps the uuid of the recurring row but is itself one-off and carries a
            // fresh update time. Passing it to `update` would overwrite the weekly schedule with
            // this single occurrence.
            occurrences.emplace_back(atTimeOfDay(day, start), occurrenceEnd, schedule.mode, false,
                                     std::nullopt, schedule.uuid);
        }
    }
    // Stable, so occurrences with the same start keep the order in which the database returned
    // their schedules.
    std::stable_sort(
        occurrences.begin(), occurrences.end(),
        [](const SessionSchedule& a, const SessionSchedule& b) { return a.startTime < b.startTime; });
    return occurrences;
}

} // namespace calmora
