#include "records/SessionHistory.h"

#include "records/HelperLog.h"
#include "records/StoreFile.h"
#include "records/User.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>

namespace calmora {

namespace {

// Rows an import writes in one transaction: a few milliseconds of holding the file.
constexpr std::size_t kImportBatchSize = 200;

// Which writer of this process's histories goes next. SQLite's busy wait polls, so an import that
// commits and begins again at once would keep a waiting single row out until the wait runs out; here
// a single row waits only for the batch being written, and the next batch waits for it.
class WriteTurn {
public:
    // Held while writing; handing it back lets a waiting batch look again.
    class Held {
    public:
        Held(WriteTurn& turn, std::unique_lock<std::mutex> lock) : m_turn(turn), m_lock(std::move(lock)) {}
        ~Held()
        {
            m_lock.unlock();
            m_turn.m_changed.notify_all();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        WriteTurn& m_turn;
        std::unique_lock<std::mutex> m_lock;
    };

    static WriteTurn& shared()
    {
        static WriteTurn turn;
        return turn;
    }

    Held single()
    {
        m_waitingSingles.fetch_add(1);
        std::unique_lock lock(m_mutex);
        m_waitingSingles.fetch_sub(1);
        return Held(*this, std::move(lock));
    }

    Held batch()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waitingSingles.load() == 0; });
        return Held(*this, std::move(lock));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<int> m_waitingSingles{0};
};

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

std::string insertStatementText()
{
    return "INSERT INTO " + quotedIdentifier(SessionHistory::table) + " (" + columnList() +
           ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
}

std::string countStatementText()
{
    return "SELECT COUNT(*) FROM " + quotedIdentifier(SessionHistory::table) + " WHERE " +
           quotedIdentifier(SessionHistory::sessionId.name) + " = ?";
}

// Whether a row with this sessionId is stored, through a prepared count that is used again; a failed
// read says no, and the insert then decides.
bool isStored(SQLite::Statement& count, const std::string& id)
{
    try {
        SessionHistory::sessionId.bind(count, 1, id);
        const bool stored = count.executeStep() && count.getColumn(0).getInt64() > 0;
        count.reset();
        return stored;
    } catch (const std::exception&) {
        count.tryReset();
        return false;
    }
}

// Adds the item through a prepared insert that is used again; a failure goes to the log.
bool insertRow(SQLite::Statement& insert, const SessionHistoryItem& item)
{
    using H = SessionHistory;
    try {
        H::sessionId.bind(insert, 1, item.sessionId);
        H::scheduleId.bind(insert, 2, item.scheduleId);
        H::startTime.bind(insert, 3, item.startTime);
        H::endTime.bind(insert, 4, item.endTime);
        H::actualStartTime.bind(insert, 5, item.actualStartTime);
        H::actualEndTime.bind(insert, 6, item.actualEndTime);
        H::synced.bind(insert, 7, item.synced);
        H::mode.bind(insert, 8, item.mode);
        H::numTimesBlockingApp.bind(insert, 9, item.numTimesBlockingApp);
        H::numTimesBlockingWebsite.bind(insert, 10, item.numTimesBlockingWebsite);
        insert.exec();
        insert.reset();
        return true;
    } catch (const std::exception& failure) {
        HelperLog::log(failure.what());
        insert.tryReset();
        return false;
    }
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
    // A write like an insert: it goes between two batches of an import, not into one of them.
    if (m_db && !m_readOnly) {
        const auto turn = WriteTurn::shared().single();
        keepStretchesInStep();
    }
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

bool SessionHistory::insert(const SessionHistoryItem& item)
{
    if (!m_db)
        return false;
    const auto turn = WriteTurn::shared().single();
    try {
        SQLite::Statement insert(*m_db, insertStatementText());
        return insertRow(insert, item);
    } catch (const std::exception& failure) {
        HelperLog::log(failure.what());
        return false;
    }
}

bool SessionHistory::contains(const std::string& id)
{
    if (!m_db)
        return false;
    try {
        SQLite::Statement count(*m_db, countStatementText());
        return isStored(count, id);
    } catch (const std::exception&) {
        return false;
    }
}

std::size_t SessionHistory::importMissing(const std::vector<SessionHistoryItem>& items, bool& complete)
{
    complete = m_db != nullptr;
    if (!m_db)
        return 0;
    std::size_t imported = 0;
    for (std::size_t first = 0; first < items.size(); first += kImportBatchSize) {
        const std::size_t last = std::min(items.size(), first + kImportBatchSize);
        const auto turn = WriteTurn::shared().batch();
        std::size_t added = 0;
        try {
            SQLite::Transaction transaction(*m_db);
            SQLite::Statement count(*m_db, countStatementText());
            SQLite::Statement insert(*m_db, insertStatementText());
            for (std::size_t index = first; index < last; ++index) {
                if (isStored(count, items[index].sessionId))
                    continue;
                SessionHistoryItem item = items[index];
                item.synced = true;
                if (insertRow(insert, item))
                    ++added;
            }
            transaction.commit();
            imported += added;
        } catch (const std::exception& failure) {
            HelperLog::log(failure.what());
            complete = false;
        }
    }
    return imported;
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
