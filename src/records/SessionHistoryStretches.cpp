// The stretches of a session history (see SessionStretch), kept stored beside the sessions so that the
// runs of focus days and the total focus time are read without a pass over every session.
//
// The program only ever adds sessions, so the stored stretches cover the sessions up to a row id: those
// added later are added on when they come after the last one covered in planned order, and the
// stretches are made afresh from every session when one comes before it (a session of another device
// arriving late), when none are stored (a file from before they were kept), and when a session was
// removed or changed (triggers in the file forget what the stretches cover). Every read-write store
// brings the stored stretches up to date as it closes; any store adds the sessions not covered yet to
// what it reads.

#include "records/SessionHistory.h"

#include "records/SqlColumn.h"

#include <SQLiteCpp/Savepoint.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <iostream>

namespace calmora {

namespace {

constexpr std::string_view kStretchTable = "sessionStretches";
constexpr SqlColumn<std::int64_t> kPosition{"position"};
constexpr SqlColumn<platform::TimePoint> kFirstStart{"firstActualStartTime"};
constexpr SqlColumn<platform::TimePoint> kLastStart{"lastActualStartTime"};
constexpr SqlColumn<std::int64_t> kSessions{"numSessions"};
constexpr SqlColumn<std::int64_t> kFocusSeconds{"focusSeconds"};
constexpr SqlColumn<std::int64_t> kDistractors{"numDistractorsBlocked"};
// One row: the last session the stretches cover, by row id and by planned start.
constexpr std::string_view kCoverTable = "sessionStretchesCover";
constexpr SqlColumn<std::int64_t> kCoveredRow{"coveredRowId"};
constexpr SqlColumn<std::string> kCoveredStart{"lastStartTime"};
constexpr std::string_view kForgetOnDelete = "sessionStretchesForgetOnDelete";
constexpr std::string_view kForgetOnUpdate = "sessionStretchesForgetOnUpdate";

std::string q(std::string_view name)
{
    return quotedIdentifier(name);
}

} // namespace

void addToStretches(std::vector<SessionStretch>& stretches, platform::TimePoint actualStart,
                    std::int64_t focusSeconds, std::int64_t distractorsBlocked)
{
    if (stretches.empty() || actualStart - stretches.back().lastStart >= kStretchBreak)
        stretches.push_back({actualStart, actualStart});
    SessionStretch& stretch = stretches.back();
    stretch.lastStart = actualStart;
    stretch.numSessions += 1;
    stretch.focusSeconds += focusSeconds;
    stretch.numDistractorsBlocked += distractorsBlocked;
}

SessionHistory::Stretches SessionHistory::storedStretches()
{
    Stretches stored;
    SQLite::Statement cover(*m_db, "SELECT " + q(kCoveredRow.name) + ", " + q(kCoveredStart.name) + " FROM " +
                                       q(kCoverTable));
    if (!cover.executeStep())
        return stored;
    stored.coveredRow = kCoveredRow.read(cover.getColumn(0));
    stored.lastStartTime = kCoveredStart.read(cover.getColumn(1));
    SQLite::Statement rows(*m_db, "SELECT " + q(kFirstStart.name) + ", " + q(kLastStart.name) + ", " +
                                      q(kSessions.name) + ", " + q(kFocusSeconds.name) + ", " +
                                      q(kDistractors.name) + " FROM " + q(kStretchTable) + " ORDER BY " +
                                      q(kPosition.name));
    while (rows.executeStep()) {
        stored.stretches.push_back({kFirstStart.read(rows.getColumn(0)), kLastStart.read(rows.getColumn(1)),
                                    kSessions.read(rows.getColumn(2)), kFocusSeconds.read(rows.getColumn(3)),
                                    kDistractors.read(rows.getColumn(4))});
    }
    return stored;
}

bool SessionHistory::addSessionsAfter(Stretches& stretches)
{
    SQLite::Statement rows(*m_db, "SELECT rowid, " + q(startTime.name) + ", " + q(actualStartTime.name) +
                                      ", " + q(actualEndTime.name) + ", " + q(numTimesBlockingApp.name) +
                                      ", " + q(numTimesBlockingWebsite.name) + " FROM " + q(table) +
                                      " WHERE rowid > ? ORDER BY " + q(startTime.name) + ", rowid");
    rows.bind(1, stretches.coveredRow);
    bool first = true;
    while (rows.executeStep()) {
        // The stored text form orders as time does.
        std::string start = rows.getColumn(1).getString();
        if (first && !stretches.lastStartTime.empty() && start < stretches.lastStartTime)
            return false;
        first = false;
        const auto actualStart = actualStartTime.read(rows.getColumn(2));
        addToStretches(
            stretches.stretches, actualStart,
            SessionHistoryItem::roundedDuration(actualStart, actualEndTime.read(rows.getColumn(3))),
            numTimesBlockingApp.read(rows.getColumn(4)) + numTimesBlockingWebsite.read(rows.getColumn(5)));
        stretches.coveredRow = std::max(stretches.coveredRow, rows.getColumn(0).getInt64());
        stretches.lastStartTime = std::move(start);
    }
    return true;
}

SessionHistory::Stretches SessionHistory::currentStretches()
{
    // One read transaction: the stored stretches and the sessions after them as of one moment, however
    // a store of the other program writes meanwhile.
    SQLite::Savepoint together(*m_db, "stretches");
    Stretches current;
    try {
        current = storedStretches();
    } catch (const std::exception&) {
        // None stored (no read-write store has closed the file since they came), or unreadable ones:
        // they are made afresh from the sessions.
        current = {};
    }
    if (!addSessionsAfter(current)) {
        current = {};
        addSessionsAfter(current);
    }
    together.release();
    return current;
}

std::vector<SessionStretch> SessionHistory::stretches()
{
    if (!m_db)
        return {};
    return currentStretches().stretches;
}

std::int64_t SessionHistory::totalFocusSeconds()
{
    try {
        std::int64_t total = 0;
        for (const auto& stretch : stretches())
            total += stretch.focusSeconds;
        return total;
    } catch (const std::exception& failure) {
        std::cout << std::string(failure.what()) + "\n" << std::flush;
        return 0;
    }
}

std::optional<platform::TimePoint> SessionHistory::earliestStartTime()
{
    if (!m_db)
        return std::nullopt;
    try {
        // The index on the start time gives it without a pass over the sessions.
        SQLite::Statement earliest(*m_db, "SELECT min(" + q(startTime.name) + ") FROM " + q(table));
        if (!earliest.executeStep() || earliest.getColumn(0).isNull())
            return std::nullopt;
        return startTime.read(earliest.getColumn(0));
    } catch (const std::exception& failure) {
        std::cout << std::string(failure.what()) + "\n" << std::flush;
        return std::nullopt;
    }
}

void SessionHistory::keepStretchesInStep()
{
    try {
        // Taking the write lock at once, so that two programs closing stores together wait for each other
        // rather than both failing.
        SQLite::Transaction transaction(*m_db, SQLite::TransactionBehavior::IMMEDIATE);
        m_db->exec("CREATE TABLE IF NOT EXISTS " + q(kStretchTable) + " (" + q(kPosition.name) +
                   " INTEGER PRIMARY KEY, " + q(kFirstStart.name) + " TEXT NOT NULL, " + q(kLastStart.name) +
                   " TEXT NOT NULL, " + q(kSessions.name) + " INTEGER NOT NULL, " + q(kFocusSeconds.name) +
                   " INTEGER NOT NULL, " + q(kDistractors.name) + " INTEGER NOT NULL)");
        m_db->exec("CREATE TABLE IF NOT EXISTS " + q(kCoverTable) + " (" + q(kCoveredRow.name) +
                   " INTEGER NOT NULL, " + q(kCoveredStart.name) + " TEXT NOT NULL)");
        // A session removed or changed where it counts, by whatever writes the file (another version of
        // the program, a hand at the shell), leaves no stretches standing: they are made afresh.
        const std::string forgetCover = " ON " + q(table) + " BEGIN DELETE FROM " + q(kCoverTable) + "; END";
        m_db->exec("CREATE TRIGGER IF NOT EXISTS " + q(kForgetOnDelete) + " AFTER DELETE" + forgetCover);
        m_db->exec("CREATE TRIGGER IF NOT EXISTS " + q(kForgetOnUpdate) + " AFTER UPDATE OF " +
                   q(startTime.name) + ", " + q(actualStartTime.name) + ", " + q(actualEndTime.name) + ", " +
                   q(numTimesBlockingApp.name) + ", " + q(numTimesBlockingWebsite.name) + forgetCover);
        const Stretches stored = storedStretches();
        Stretches current = stored;
        std::size_t unchanged = 0; // stored stretches that stay as they are
        if (addSessionsAfter(current)) {
            if (current.coveredRow == stored.coveredRow) {
                transaction.commit();
                return; // no session added since
            }
            unchanged = stored.stretches.empty() ? 0 : stored.stretches.size() - 1;
        } else {
            current = {};
            addSessionsAfter(current);
        }
        SQLite::Statement remove(*m_db,
                                 "DELETE FROM " + q(kStretchTable) + " WHERE " + q(kPosition.name) + " >= ?");
        remove.bind(1, static_cast<std::int64_t>(unchanged));
        remove.exec();
        SQLite::Statement insert(*m_db, "INSERT INTO " + q(kStretchTable) + " VALUES (?, ?, ?, ?, ?, ?)");
        for (std::size_t i = unchanged; i < current.stretches.size(); ++i) {
            const SessionStretch& stretch = current.stretches[i];
            kPosition.bind(insert, 1, static_cast<std::int64_t>(i));
            kFirstStart.bind(insert, 2, stretch.firstStart);
            kLastStart.bind(insert, 3, stretch.lastStart);
            kSessions.bind(insert, 4, stretch.numSessions);
            kFocusSeconds.bind(insert, 5, stretch.focusSeconds);
            kDistractors.bind(insert, 6, stretch.numDistractorsBlocked);
            insert.exec();
            insert.reset();
        }
        m_db->exec("DELETE FROM " + q(kCoverTable));
        SQLite::Statement cover(*m_db, "INSERT INTO " + q(kCoverTable) + " VALUES (?, ?)");
        kCoveredRow.bind(cover, 1, current.coveredRow);
        kCoveredStart.bind(cover, 2, current.lastStartTime);
        cover.exec();
        transaction.commit();
    } catch (const std::exception& failure) {
        std::cout << "Failed to keep the stretches of " + m_path + ": " + failure.what() + "\n" << std::flush;
    }
}

} // namespace calmora
