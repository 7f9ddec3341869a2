#include "records/SessionHistory.h"

#include "records/HelperLog.h"
#include "records/StoreFile.h"
#include "records/User.h"

#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <iostream>

namespace calmora {

namespace {

// Long enough to outlast the other program's short reads and writes of the same file.

void printLine(const std::string& line)
{
    std::cout << line + "\n" << std::flush;
}

const std::string& columnList()
{
    static const std::string list = [] {
        std::string text;
        for (std::string_view name :
             {SessionHistory::sessionId.name, SessionHistory::scheduleId.name, SessionHistory::startTime.name,
              SessionHistory::endTime.name, SessionHistory::actualStartTime.name,
              SessionHistory::actualEndTime.name, SessionHistory::synced.name, SessionHistory::mode.name,
              SessionHistory::numTimesBlockingApp.name, SessionHistory::numTimesBlockingWebsite.name}) {
            if (!text.empty())
                text += ", ";
            text += quotedIdentifier(name);
        }
        return text;
    }();
    return list;
}

std::string createTableStatement()
{
    using H = SessionHistory;
    return "CREATE TABLE IF NOT EXISTS " + quotedIdentifier(H::table) + " (" +     //
           quotedIdentifier(H::sessionId.name) + " TEXT NOT NULL UNIQUE, " +       //
           quotedIdentifier(H::scheduleId.name) + " TEXT, " +                      //
           quotedIdentifier(H::startTime.name) + " TEXT NOT NULL, " +              //
           quotedIdentifier(H::endTime.name) + " TEXT NOT NULL, " +                //
           quotedIdentifier(H::actualStartTime.name) + " TEXT NOT NULL, " +        //
           quotedIdentifier(H::actualEndTime.name) + " TEXT NOT NULL, " +          //
           quotedIdentifier(H::synced.name) + " INTEGER NOT NULL, " +              //
           quotedIdentifier(H::mode.name) + " TEXT NOT NULL, " +                   //
           quotedIdentifier(H::numTimesBlockingApp.name) + " INTEGER NOT NULL, " + //
           quotedIdentifier(H::numTimesBlockingWebsite.name) + " INTEGER NOT NULL)";
}

} // namespace

SessionHistory::SessionHistory(const std::optional<std::string>& userId, bool readOnly)
{
    const auto folder = User::userFolderFor(userId.value_or(""));
    if (!folder) {
        // Nobody is signed in, or the id names no folder: there is no history to open.
        if (!readOnly)
            printLine("Failed to open " + std::string(fileName) + ": no user folder for user id \"" +
                      userId.value_or("") + "\"");
        return;
    }
    m_path = *folder + "/" + std::string(fileName);
    m_readOnly = readOnly;
    open(readOnly);
}

SessionHistory::~SessionHistory()
{
    if (m_db && !m_readOnly)
        keepStretchesInStep();
}

void SessionHistory::open(bool readOnly)
{
    // A file left without its table (a creation that failed half-way) gets it back.
    StoreFile store = openStoreFile(m_path, readOnly, createTableStatement());
    if (store.failure) {
        printLine("Failed to open " + m_path + ": " + store.failure->message);
        return; // without its table the store is no use, so the connection is dropped too
    }
    m_db = std::move(store.db);
    if (!readOnly) {
        // Day and range statistics read by start time; without the index each range scans the table.
        // Files made before it get it on their next read-write open; the table itself is unchanged.
        try {
            m_db->exec("CREATE INDEX IF NOT EXISTS " + quotedIdentifier(startTimeIndex) + " ON " +
                       quotedIdentifier(table) + " (" + quotedIdentifier(startTime.name) + ")");
            // The synchroniser's idle pass asks for the unsynced rows only; this keeps it off the rest.
            m_db->exec("CREATE INDEX IF NOT EXISTS " + quotedIdentifier(syncedIndex) + " ON " +
                       quotedIdentifier(table) + " (" + quotedIdentifier(synced.name) + ", " +
                       quotedIdentifier(startTime.name) + ")");
        } catch (const std::exception& failure) {
            printLine("Failed to index " + m_path + ": " + failure.what());
        }
    }
}

void SessionHistory::insert(const SessionHistoryItem& item)
{
    if (!m_db)
        return;
    try {
        SQLite::Statement statement(*m_db, "INSERT INTO " + quotedIdentifier(table) + " (" + columnList() +
                                               ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sessionId.bind(statement, 1, item.sessionId);
        scheduleId.bind(statement, 2, item.scheduleId);
        startTime.bind(statement, 3, item.startTime);
        endTime.bind(statement, 4, item.endTime);
        actualStartTime.bind(statement, 5, item.actualStartTime);
        actualEndTime.bind(statement, 6, item.actualEndTime);
        synced.bind(statement, 7, item.synced);
        mode.bind(statement, 8, item.mode);
        numTimesBlockingApp.bind(statement, 9, item.numTimesBlockingApp);
        numTimesBlockingWebsite.bind(statement, 10, item.numTimesBlockingWebsite);
        statement.exec();
    } catch (const std::exception& failure) {
        HelperLog::log(failure.what());
    }
}

std::vector<SessionHistoryItem> SessionHistory::query(std::optional<platform::TimePoint> from,
                                                      std::optional<platform::TimePoint> to)
{
    if (!m_db)
        return {};
    std::string sql = "SELECT " + columnList() + " FROM " + quotedIdentifier(table);
    if (from && to)
        sql += " WHERE " + quotedIdentifier(startTime.name) + " >= ? AND " +
               quotedIdentifier(startTime.name) + " < ?";
    else if (from)
        sql += " WHERE " + quotedIdentifier(startTime.name) + " >= ?";
    else if (to)
        sql += " WHERE " + quotedIdentifier(startTime.name) + " < ?";
    sql += " ORDER BY " + quotedIdentifier(startTime.name) + " DESC";
    return readItems(sql, [&](SQLite::Statement& statement) {
        int index = 1;
        if (from)
            startTime.bind(statement, index++, *from);
        if (to)
            startTime.bind(statement, index++, *to);
    });
}

std::vector<SessionHistoryItem> SessionHistory::unsyncedItems()
{
    if (!m_db)
        return {};
    return readItems("SELECT " + columnList() + " FROM " + quotedIdentifier(table) + " WHERE " +
                         quotedIdentifier(synced.name) + " = ? ORDER BY " + quotedIdentifier(startTime.name) +
                         " DESC",
                     [](SQLite::Statement& statement) { synced.bind(statement, 1, false); });
}

std::vector<SessionHistoryItem> SessionHistory::readItems(const std::string& sql,
                                                          const std::function<void(SQLite::Statement&)>& bind)
{
    std::vector<SessionHistoryItem> items;
    try {
        SQLite::Statement statement(*m_db, sql);
        bind(statement);
        while (statement.executeStep()) {
            SessionHistoryItem item;
            item.sessionId = sessionId.read(statement.getColumn(0));
            item.scheduleId = scheduleId.read(statement.getColumn(1));
            item.startTime = startTime.read(statement.getColumn(2));
            item.endTime = endTime.read(statement.getColumn(3));
            item.actualStartTime = actualStartTime.read(statement.getColumn(4));
            item.actualEndTime = actualEndTime.read(statement.getColumn(5));
            item.synced = synced.read(statement.getColumn(6));
            item.mode = mode.read(statement.getColumn(7));
            item.numTimesBlockingApp = numTimesBlockingApp.read(statement.getColumn(8));
            item.numTimesBlockingWebsite = numTimesBlockingWebsite.read(statement.getColumn(9));
            items.push_back(std::move(item));
        }
    } catch (const std::exception& failure) {
        printLine(failure.what());
        return {};
    }
    return items;
}

} // namespace calmora
