#include "StandinStore.h"

#include "StandinText.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace calmora::standin {

StandinStore::StandinStore(const std::filesystem::path& file)
    : m_db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
{
    // Set before the first statement, so that a file locked by another connection is retried for
    // up to 5000 ms before SQLite reports it as busy.
    m_db.setBusyTimeout(5000);
    // The stand-in's data is for tests and local runs: a write-ahead log synced at checkpoints keeps each
    // request from waiting on several disk flushes, which real clients' request loops would measure.
    m_db.exec("PRAGMA journal_mode=WAL");
    m_db.exec("PRAGMA synchronous=NORMAL");
    // IF NOT EXISTS lets a restart reopen a file with its data intact, but it also means that an
    // edited column list has no effect on a table that already exists. The primary keys and the
    // UNIQUE email are what the INSERT OR IGNORE and ON CONFLICT statements below rely on. No
    // foreign keys are declared, so rows may name a user id that users does not hold.
    m_db.exec(R"(
        CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, email TEXT UNIQUE NOT NULL, password TEXT NOT NULL,
            given_name TEXT NOT NULL, family_name TEXT NOT NULL, nickname TEXT NOT NULL,
            picture_url TEXT NOT NULL DEFAULT '');
        CREATE TABLE IF NOT EXISTS pictures (file TEXT PRIMARY KEY, user_id TEXT NOT NULL, png BLOB NOT NULL);
        CREATE TABLE IF NOT EXISTS tokens (token TEXT PRIMARY KEY, kind TEXT NOT NULL, user_id TEXT NOT NULL,
            expires_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS sessions (user_id TEXT NOT NULL, session_id TEXT NOT NULL,
            start_ms INTEGER NOT NULL, body TEXT NOT NULL, PRIMARY KEY (user_id, session_id));
        CREATE TABLE IF NOT EXISTS schedules (user_id TEXT NOT NULL, uuid TEXT NOT NULL, body TEXT NOT NULL,
            PRIMARY KEY (user_id, uuid));
        CREATE TABLE IF NOT EXISTS blocklists (user_id TEXT NOT NULL, uuid TEXT NOT NULL, entry TEXT NOT NULL,
            PRIMARY KEY (user_id, uuid));
        CREATE TABLE IF NOT EXISTS changes (user_id TEXT NOT NULL, collection TEXT NOT NULL,
            modified_ms INTEGER NOT NULL, PRIMARY KEY (user_id, collection));
        CREATE TABLE IF NOT EXISTS resources (name TEXT PRIMARY KEY, version INTEGER NOT NULL, body BLOB NOT NULL);
        CREATE TABLE IF NOT EXISTS shares (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, png BLOB NOT NULL);
    )");
}

// Returns false, leaving the stored row as it was, when the id or the email is already present.
// Emails compare byte by byte, so two spellings that differ only in case count as two users.
bool StandinStore::addUser(const StandinUser& user)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement insert(m_db,
                             "INSERT OR IGNORE INTO users (id, email, password, given_name, family_name, "
                             "nickname, picture_url) VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, user.id);
    insert.bind(2, user.email);
    insert.bind(3, user.passwordHash);
    insert.bind(4, user.givenName);
    insert.bind(5, user.familyName);
    insert.bind(6, user.nickname);
    insert.bind(7, user.pictureUrl);
    // exec gives the number of changed rows: 1 for a new user, 0 when OR IGNORE dropped the
    // insert.
    return insert.exec() == 1;
}

// The column name is joined into the SQL because SQLite cannot bind identifiers, so it must be a
// fixed name from the code; only the value is bound. The lock is taken here, which is why the two
// callers take none.
std::optional<StandinUser> StandinStore::userWhere(const char* column, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(m_db,
                            std::string("SELECT id, email, password, given_name, family_name, nickname, "
                                        "picture_url FROM users WHERE ") +
                                column + " = ?");
    query.bind(1, value);
    if (!query.executeStep())
        return std::nullopt;
    // The order of the SELECT list must match the field order of StandinUser. All seven are
    // strings, so a swapped pair would still compile.
    return StandinUser{query.getColumn(0).getString(), query.getColumn(1).getString(),
                       query.getColumn(2).getString(), query.getColumn(3).getString(),
                       query.getColumn(4).getString(), query.getColumn(5).getString(),
                       query.getColumn(6).getString()};
}

std::optional<StandinUser> StandinStore::userByEmail(const std::string& email)
{
    return userWhere("email", email);
}
std::optional<StandinUser> StandinStore::userById(const std::string& id)
{
    return userWhere("id", id);
}

// Leaves the user with exactly one picture and points picture_url at it. The three statements form
// one transaction: if one throws, for example because another user's picture has the same file
// name, the destructor rolls back and the earlier picture remains.
void StandinStore::setPicture(const std::string& userId, const std::string& url, const std::string& fileName,
                              const std::string& png)
{
    std::lock_guard lock(m_mutex);
    SQLite::Transaction transaction(m_db);
    // Deleting first also lets the user's new picture reuse the old file name, which is the
    // primary key.
    SQLite::Statement remove(m_db, "DELETE FROM pictures WHERE user_id = ?");
    remove.bind(1, userId);
    remove.exec();
    SQLite::Statement insert(m_db, "INSERT INTO pictures (file, user_id, png) VALUES (?, ?, ?)");
    insert.bind(1, fileName);
    insert.bind(2, userId);
    // Binding pointer and size stores a blob, so zero bytes inside the PNG survive.
    insert.bind(3, png.data(), static_cast<int>(png.size()));
    insert.exec();
    SQLite::Statement update(m_db, "UPDATE users SET picture_url = ? WHERE id = ?");
    update.bind(1, url);
    update.bind(2, userId);
    update.exec();
    transaction.commit();
}

std::optional<std::string> StandinStore::picture(const std::string& fileName)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(m_db, "SELECT png FROM pictures WHERE file = ?");
    query.bind(1, fileName);
    if (!query.executeStep())
        return std::nullopt;
    // The blob pointer is valid only while the statement stays on this row, so the bytes are
    // copied before returning. The explicit length matters because image data may contain zeros.
    auto column = query.getColumn(0);
    return std::string(static_cast<const char*>(column.getBlob()),
                       static_cast<std::size_t>(column.getBytes()));
}

// An expiresAt of 0 marks a token that does not expire; other values must use the same unit as the
// now passed to userForToken. A token that is already stored makes the insert throw.
void StandinStore::addToken(const std::string& token, const std::string& kind, const std::string& userId,
                            long long expiresAt)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement insert(m_db,
                             "INSERT INTO tokens (token, kind, user_id, expires_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, token);
    insert.bind(2, kind);
    insert.bind(3, userId);
    insert.bind(4, static_cast<int64_t>(expiresAt));
    insert.exec();
}

// The kind must match too, so a token of one kind is not accepted as another. Expiry is exclusive:
// with expires_at 1000, a token works at 999 and is refused at 1000. Unknown, expired and
// wrong-kind tokens all give nullopt, and expired rows stay in the table.
std::optional<std::string> StandinStore::userForToken(const std::string& token, const std::string& kind,
                                                      long long now)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(m_db, "SELECT user_id FROM tokens WHERE token = ? AND kind = ? "
                                  "AND (expires_at = 0 OR expires_at > ?)");
    query.bind(1, token);
    query.bind(2, kind);
    query.bind(3, static_cast<int64_t>(now));
    if (!query.executeStep())
        return std::nullopt;
    return query.getColumn(0).getString();
}

// Deletes just the rows stored with the exact kind 'access'; tokens of other kinds keep working.
void StandinStore::revokeAccessTokens()
{
    std::lock_guard lock(m_mutex);
    m_db.exec("DELETE FROM tokens WHERE kind = 'access'");
}

// The first upload wins: repeating a session id for the same user returns false and keeps the
// stored body. Different users may use the same session id.
bool StandinStore::addSession(const std::string& userId, const std::string& sessionId, long long startMillis,
                              const std::string& body)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement insert(m_db, "INSERT OR IGNORE INTO sessions (user_id, session_id, start_ms, body) "
                                   "VALUES (?, ?, ?, ?)");
    insert.bind(1, userId);
    insert.bind(2, sessionId);
    insert.bind(3, static_cast<int64_t>(startMillis));
    insert.bind(4, body);
    return insert.exec() == 1;
}

// Newest first, with session_id settling ties so the order is stable. The bound is in seconds and
// the column in milliseconds: beforeSeconds 1700 becomes 1700000, which admits a start of 1699999
// but not 1700000. A negative limit means no limit to SQLite.
std::vector<std::string> StandinStore::sessions(const std::string& userId,
                                                std::optional<long long> beforeSeconds, int limit)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(
        m_db, "SELECT body FROM sessions WHERE user_id = ? AND (? IS NULL OR start_ms < ? * 1000) "
              "ORDER BY start_ms DESC, session_id LIMIT ?");
    query.bind(1, userId);
    // The bound appears twice in the SQL, once for the NULL test and once for the comparison, so
    // both placeholders need the value.
    if (beforeSeconds) {
        query.bind(2, static_cast<int64_t>(*beforeSeconds));
        query.bind(3, static_cast<int64_t>(*beforeSeconds));
    } else {
        // bind without a value sets NULL, which makes the IS NULL test true and turns the time
        // filter off.
        query.bind(2);
        query.bind(3);
    }
    query.bind(4, limit);
    std::vector<std::string> bodies;
    while (query.executeStep())
        bodies.push_back(query.getColumn(0).getString());
    return bodies;
}

// Expects SQL with one placeholder, for the user id, and the wanted text in the first column. A
// user without rows gets an empty vector.
std::vector<std::string> StandinStore::texts(const char* sql, const std::string& userId)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(m_db, sql);
    query.bind(1, userId);
    std::vector<std::string> rows;
    while (query.executeStep())
        rows.push_back(query.getColumn(0).getString());
    return rows;
}

// Ordering by rowid gives the order of first insertion. Replacing a schedule keeps its place;
// deleting and adding it again moves it to the end.
std::vector<std::string> StandinStore::schedules(const std::string& userId)
{
    return texts("SELECT body FROM schedules WHERE user_id = ? ORDER BY rowid", userId);
}

bool StandinStore::hasSchedule(const std::string& userId, const std::string& uuid)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(m_db, "SELECT 1 FROM schedules WHERE user_id = ? AND uuid = ?");
    query.bind(1, userId);
    query.bind(2, uuid);
    return query.executeStep();
}

// DO UPDATE changes the existing row in place. INSERT OR REPLACE would delete it and assign a new
// rowid, which would reorder the list from schedules.
void StandinStore::putSchedule(const std::string& userId, const std::string& uuid, const std::string& body)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement upsert(m_db, "INSERT INTO schedules (user_id, uuid, body) VALUES (?, ?, ?) "
                                   "ON CONFLICT (user_id, uuid) DO UPDATE SET body = excluded.body");
    upsert.bind(1, userId);
    upsert.bind(2, uuid);
    upsert.bind(3, body);
    upsert.exec();
}

// Returns whether there was such a schedule, so a caller can tell a deletion from an unknown uuid.
bool StandinStore::deleteSchedule(const std::string& userId, const std::string& uuid)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement remove(m_db, "DELETE FROM schedules WHERE user_id = ? AND uuid = ?");
    remove.bind(1, userId);
    remove.bind(2, uuid);
    return remove.exec() > 0;
}

std::vector<std::string> StandinStore::blocklists(const std::string& userId)
{
    return texts("SELECT entry FROM blocklists WHERE user_id = ? ORDER BY rowid", userId);
}

// Updates in place like putSchedule, so a replaced blocklist keeps its position.
void StandinStore::putBlocklist(const std::string& userId, const std::string& uuid, const std::string& entry)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement upsert(m_db, "INSERT INTO blocklists (user_id, uuid, entry) VALUES (?, ?, ?) "
                                   "ON CONFLICT (user_id, uuid) DO UPDATE SET entry = excluded.entry");
    upsert.bind(1, userId);
    upsert.bind(2, uuid);
    upsert.bind(3, entry);
    upsert.exec();
}

void StandinStore::clearBlocklists(const std::string& userId)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement remove(m_db, "DELETE FROM blocklists WHERE user_id = ?");
    remove.bind(1, userId);
    remove.exec();
}

// Keeps one time per user and collection, overwritten with the current time on each call.
void StandinStore::touch(const std::string& userId, const std::string& collection)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement upsert(
        m_db, "INSERT INTO changes (user_id, collection, modified_ms) VALUES (?, ?, ?) "
              "ON CONFLICT (user_id, collection) DO UPDATE SET modified_ms = excluded.modified_ms");
    upsert.bind(1, userId);
    upsert.bind(2, collection);
    upsert.bind(3, static_cast<int64_t>(nowMillis()));
    upsert.exec();
}

// A collection that was never touched reports 0, which is earlier than any real change time.
long long StandinStore::modified(const std::string& userId, const std::string& collection)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(m_db, "SELECT modified_ms FROM changes WHERE user_id = ? AND collection = ?");
    query.bind(1, userId);
    query.bind(2, collection);
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

// Version and body change in one statement, so no reader sees a new version with old bytes. The
// versions are not compared: a lower one replaces a higher one.
void StandinStore::putResource(const std::string& name, long long version, const std::string& body)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement upsert(
        m_db, "INSERT INTO resources (name, version, body) VALUES (?, ?, ?) "
              "ON CONFLICT (name) DO UPDATE SET version = excluded.version, body = excluded.body");
    upsert.bind(1, name);
    upsert.bind(2, static_cast<int64_t>(version));
    upsert.bind(3, body.data(), static_cast<int>(body.size()));
    upsert.exec();
}

// Reads names and versions without loading the bodies.
std::map<std::string, long long> StandinStore::resourceVersions()
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(m_db, "SELECT name, version FROM resources");
    std::map<std::string, long long> versions;
    while (query.executeStep())
        versions[query.getColumn(0).getString()] = query.getColumn(1).getInt64();
    return versions;
}

std::optional<std::string> StandinStore::resource(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(m_db, "SELECT body FROM resources WHERE name = ?");
    query.bind(1, name);
    if (!query.executeStep())
        return std::nullopt;
    auto column = query.getColumn(0);
    return std::string(static_cast<const char*>(column.getBlob()),
                       static_cast<std::size_t>(column.getBytes()));
}

std::string StandinStore::addShare(const std::string& userId, const std::string& png)
{
    // Made before locking, since it needs no database access. The insert below has no conflict
    // clause, so a repeated id would throw instead of overwriting another share.
    std::string id = randomHex(12);
    std::lock_guard lock(m_mutex);
    SQLite::Statement insert(m_db, "INSERT INTO shares (id, user_id, png) VALUES (?, ?, ?)");
    insert.bind(1, id);
    insert.bind(2, userId);
    insert.bind(3, png.data(), static_cast<int>(png.size()));
    insert.exec();
    return id;
}

// The id alone finds the image, so the caller needs no user id.
std::optional<std::string> StandinStore::share(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement query(m_db, "SELECT png FROM shares WHERE id = ?");
    query.bind(1, id);
    if (!query.executeStep())
        return std::nullopt;
    auto column = query.getColumn(0);
    return std::string(static_cast<const char*>(column.getBlob()),
                       static_cast<std::size_t>(column.getBytes()));
}

} // namespace calmora::standin
