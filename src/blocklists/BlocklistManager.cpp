/*
 * Reads and writes one user's blocklists in an SQLite table and falls back to a JSON file of
 * built-in ones. A lookup by name usually resolves the name to a uuid, tries the stored row, then
 * looks for the uuid in the built-in file; listing merges the uuids of both sources. A stored body
 * is Base64 text around JSON, decoded on reading and produced by toBody() on writing. Database and
 * JSON errors are caught close to the call and become a printed line and an empty or false result,
 * so callers must test what they get.
 */
#include "blocklists/BlocklistManager.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "blocklists/BlockedCounts.h"
#include "blocklists/BlocklistExpansion.h"
#include "platform/Base64.h"
#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/SessionHistory.h"
#include "records/SqlColumn.h"
#include "records/StoreFile.h"
#include "records/User.h"

namespace calmora {

namespace {

// Seven days of 86400 s; getBlocklistDisplayInfos() looks at sessions back this far from now.
constexpr auto kFrequentlyUsedWindow = std::chrono::seconds(604800);

constexpr SqlColumn<std::string> kUuid{"uuid"};
constexpr SqlColumn<std::string> kName{"name"};
constexpr SqlColumn<platform::TimePoint> kUpdateTime{"updateTime"};

// The primary key on uuid makes a second insert of the same uuid fail, which is why
// saveBlocklist() looks for the row first. Inserts do not name the deleted column, so a new row
// starts at the default 0.
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS \"blocklists\" ("
                                     "\"uuid\" TEXT PRIMARY KEY NOT NULL, "
                                     "\"name\" TEXT NOT NULL, "
                                     "\"body\" BLOB NOT NULL, "
                                     "\"deleted\" INTEGER NOT NULL DEFAULT 0, "
                                     "\"updateTime\" TEXT NOT NULL)";

void printLine(const std::string& line)
{
    std::cout << line + "\n" << std::flush;
}

// The blob column as bytes; throws for a value of another kind (NULL, a number).
std::string readBytes(const SQLite::Column& column)
{
    if (!column.isBlob() && !column.isText())
        throw std::runtime_error("column body holds neither bytes nor text");
    // SQLite gives a null pointer for a zero-length blob, so an empty body returns before the
    // pointer is used.
    const int size = column.getBytes();
    if (size <= 0)
        return {};
    return std::string(static_cast<const char*>(column.getBlob()), static_cast<std::size_t>(size));
}

void bindBody(SQLite::Statement& statement, int index, const std::string& body)
{
    statement.bind(index, body.data(), static_cast<int>(body.size()));
}

// The list of entries of a built-in file, or nothing when it has none of the expected shape.
const nlohmann::json* builtinEntries(const nlohmann::json& document)
{
    // A discarded parse result is no object either, so callers that parse without exceptions need
    // no test of their own for it.
    if (!document.is_object())
        return nullptr;
    const auto entries = document.find("blocklists");
    if (entries == document.end() || !entries->is_array())
        return nullptr;
    // One entry that is not an object rejects the whole list, because the callers use find() on
    // entries without checking their type. An empty array passes and gives an empty list, not
    // null.
    if (!std::all_of(entries->begin(), entries->end(), [](const auto& entry) { return entry.is_object(); }))
        return nullptr;
    // Points into the document, which must therefore outlive the use of the result.
    return &*entries;
}

// Whether the built-in file's bytes hold an entry with this uuid, read the way the built-in entry
// reader reads them.
bool builtinFileHolds(std::string_view bytes, const std::string& uuid)
{
    const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    const nlohmann::json* entries = builtinEntries(document);
    if (entries == nullptr)
        return false;
    return std::any_of(entries->begin(), entries->end(), [&](const nlohmann::json& entry) {
        const auto entryUuid = entry.find("uuid");
        return entryUuid != entry.end() && entryUuid->is_string() && entryUuid->get<std::string>() == uuid;
    });
}

// The mode used most often; on a tie the greatest in code point order, so the choice does not depend
// on the order of the sessions.
std::optional<std::string> mostUsedMode(const std::vector<std::string>& modes)
{
    // Example: for sessions Work, Study, Study, Work both count 2; Study comes first in the map
    // and is chosen, then Work passes 2 >= 2 and replaces it. With no sessions the result is
    // empty.
    std::map<std::string, int> counts;
    for (const auto& mode : modes)
        ++counts[mode];
    std::optional<std::string> best;
    int bestCount = 0;
    // The map iterates in ascending order, so ">=" leaves the greatest of equal counts chosen.
    for (const auto& [mode, count] : counts) {
        if (count >= bestCount) {
            best = mode;
            bestCount = count;
        }
    }
    return best;
}

} // namespace

BlocklistManager::BlocklistManager(const std::string& userFolder, bool readOnly,
                                   const std::string& builtinFilename)
    : m_builtinFilename(builtinFilename.empty() ? BtConfig::appSupportDirectory() + "/blocklists.json"
                                                : builtinFilename),
      m_path(userFolder + "/blocklists.db")
{
    StoreFile store = openStoreFile(m_path, readOnly, kCreateTable);
    m_db = std::move(store.db);
    // A reported failure is not thrown: it is printed and its message kept for storeReadFailure().
    // A null m_db without a message is also possible, when a read-only store finds no file.
    if (store.failure) {
        const char* action = store.failure->step == StoreOpenStep::OpenExisting ? "open" : "create";
        printLine("BlocklistManager: failed to " + std::string(action) + " database " + m_path + ", " +
                  store.failure->message);
        m_openFailure = store.failure->message;
    }
}

BlocklistManager::~BlocklistManager() = default;

std::optional<std::string> BlocklistManager::readBuiltinFile() const
{
    std::error_code error;
    return platform::readStoredFile(m_builtinFilename, error);
}

std::optional<std::string> BlocklistManager::getBuiltinUuid(const std::string& name) const
{
    // Used on each way out where no entry of the name was found, so the exception list keeps its
    // uuid even when the file is missing or malformed.
    const auto fallback = [&]() -> std::optional<std::string> {
        if (name == kExceptionListName)
            return std::string(kExceptionListUuid);
        return std::nullopt;
    };
    std::error_code error;
    if (!std::filesystem::exists(m_builtinFilename, error))
        return fallback();
    const auto bytes = platform::readStoredFile(m_builtinFilename, error);
    if (!bytes) {
        printLine("BlocklistManager: failed to get builtin blocklists, " + error.message());
        return fallback();
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(*bytes);
    } catch (const nlohmann::json::exception& parseError) {
        printLine(std::string("BlocklistManager: failed to get builtin blocklists, ") + parseError.what());
        return fallback();
    }
    const nlohmann::json* entries = builtinEntries(document);
    if (entries == nullptr)
        return fallback();
    for (const auto& entry : *entries) {
        if (entry.empty())
            continue;
        const auto entryName = entry.find("name");
        if (entryName == entry.end() || !entryName->is_string() || entryName->get<std::string>() != name)
            continue;
        const auto uuid = entry.find("uuid");
        if (uuid != entry.end() && uuid->is_string())
            return uuid->get<std::string>();
        // The first entry of the name decides: without a text uuid the answer is nothing, with no
        // look at later entries and no fallback, even for the exception list.
        return std::nullopt;
    }
    return fallback();
}

std::optional<std::string> BlocklistManager::getUuidByName(const std::string& name) const
{
    if (m_db) {
        // Held in an optional so that the prepared statement outlives the first try block;
        // preparing and reading then report their failures separately.
        std::optional<SQLite::Statement> query;
        try {
            query.emplace(*m_db,
                          "SELECT \"uuid\" FROM \"blocklists\" WHERE \"name\" = ? AND \"deleted\" = 0");
            kName.bind(*query, 1, name);
        } catch (const std::exception& queryError) {
            printLine(std::string("BlocklistManager: failed to query blocklists, ") + queryError.what());
            // If the bind throws, the statement already exists; resetting it keeps the read below
            // from running without its parameter.
            query.reset();
        }
        if (query) {
            try {
                if (query->executeStep())
                    return kUuid.read(query->getColumn(0));
            } catch (const std::exception& readError) {
                printLine(std::string("BlocklistManager: failed to read blocklists, ") + readError.what());
            }
        }
    }
    return getBuiltinUuid(name);
}

BlocklistPtr BlocklistManager::getBlocklist(const std::string& uuid, bool expand) const
{
    if (!m_db)
        return nullptr;
    std::optional<SQLite::Statement> query;
    try {
        query.emplace(*m_db, "SELECT \"body\" FROM \"blocklists\" WHERE \"uuid\" = ? AND \"deleted\" = 0");
        kUuid.bind(*query, 1, uuid);
    } catch (const std::exception& queryError) {
        printLine(std::string("BlocklistManager: failed to query blocklists, ") + queryError.what());
        return nullptr;
    }
    BlocklistPtr blocklist;
    try {
        while (query->executeStep()) {
            const auto json = platform::base64Decode(readBytes(query->getColumn(0)));
            if (!json) {
                printLine("BlocklistManager: failed to read stored blocklist " + uuid +
                          ", its body is not base64");
                // The uuid is the primary key, so there is at most one row; continue therefore
                // ends the loop with blocklist still null.
                continue;
            }
            blocklist = Blocklist::fromJsonData(*json);
            if (!blocklist) {
                printLine("BlocklistManager: failed to read stored blocklist " + uuid +
                          ", its body is not a blocklist");
                return nullptr;
            }
            break;
        }
    } catch (const std::exception& readError) {
        printLine(std::string("BlocklistManager: failed to read blocklists, ") + readError.what());
    }
    if (blocklist && expand)
        expandBlocklist(*blocklist);
    return blocklist;
}

BlocklistPtr BlocklistManager::getBuiltinBlocklist(const std::string& uuid) const
{
    const auto bytes = readBuiltinFile();
    // For a uuid the file does not hold, fromBuiltinJson() would give an empty blocklist, so the
    // uuid is looked for first and an absent one returns null.
    if (!bytes || !builtinFileHolds(*bytes, uuid))
        return nullptr;
    return Blocklist::fromBuiltinJson(uuid, *bytes);
}

BlocklistPtr BlocklistManager::getStoredOrBuiltinBlocklist(const std::string& uuid) const
{
    // A row marked deleted counts as absent in getBlocklist(), so a built-in entry with its uuid
    // shows through again.
    if (auto stored = getBlocklist(uuid, false))
        return stored;
    return getBuiltinBlocklist(uuid);
}

std::optional<std::string> BlocklistManager::storeReadFailure() const
{
    if (m_openFailure)
        return m_openFailure;
    if (!m_db) {
        // A read-only store opens no file that is not there; one that could not be looked for is no
        // missing store.
        std::error_code error;
        // For a file that is simply absent exists() leaves the error clear; it sets it when the
        // path cannot be examined, such as in a folder without search permission.
        if (!std::filesystem::exists(m_path, error) && error)
            return error.message();
        return std::nullopt;
    }
    try {
        // SQLite does not read the file's contents on opening, so a real query is needed to find a
        // file that is no database or has no such table.
        SQLite::Statement query(*m_db, "SELECT COUNT(*) FROM \"blocklists\"");
        query.executeStep();
    } catch (const std::exception& readError) {
        return readError.what();
    }
    return std::nullopt;
}

BlocklistPtr BlocklistManager::getBlocklistByName(const std::string& name, bool expand,
                                                  bool builtinOnly) const
{
    // The exception list goes by its fixed uuid and skips the name lookup, so a stored blocklist
    // that merely has this name is not taken for it.
    if (name == kExceptionListName) {
        if (!builtinOnly) {
            if (auto stored = getBlocklist(kExceptionListUuid, expand))
                return stored;
        }
        const auto bytes = readBuiltinFile();
        if (!bytes)
            return nullptr;
        // Without a built-in entry the exception list is simply empty: it leaves nothing alone.
        auto builtin = Blocklist::fromBuiltinJson(kExceptionListUuid, *bytes);
        if (expand)
            expandBlocklist(*builtin);
        return builtin;
    }
    // The name is resolved through the store even with builtinOnly: a copy stored under a new name
    // then leads by that name to the built-in entry of its uuid.
    const auto uuid = getUuidByName(name);
    if (!uuid)
        return nullptr;
    if (!builtinOnly) {
        if (auto stored = getBlocklist(*uuid, expand))
            return stored;
    }
    // A stored row that cannot be read must not come back as an empty blocklist of its uuid, which
    // an editor save or a synchronisation would then write over the good copy elsewhere.
    auto builtin = getBuiltinBlocklist(*uuid);
    if (builtin && expand)
        expandBlocklist(*builtin);
    return builtin;
}

bool BlocklistManager::addBlocklist(const Blocklist& blocklist)
{
    return writeRow("INSERT INTO \"blocklists\" (\"uuid\", \"name\", \"body\", \"updateTime\") "
                    "VALUES (:uuid, :name, :body, :updateTime)",
                    blocklist, "BlocklistManager: failed to add blocklist ");
}

// Setting deleted to 0 brings a deleted row back; without it the saved content would stay hidden
// from the reads, which filter on deleted = 0.
bool BlocklistManager::updateBlocklist(const Blocklist& blocklist)
{
    return writeRow("UPDATE \"blocklists\" SET \"name\" = :name, \"body\" = :body, \"deleted\" = 0, "
                    "\"updateTime\" = :updateTime WHERE \"uuid\" = :uuid",
                    blocklist, "BlocklistManager: failed to update blocklist ");
}

// Shared by insert and update. Parameters are found by name because :uuid stands first in one
// statement and last in the other.
bool BlocklistManager::writeRow(const char* sql, const Blocklist& blocklist, const char* failure)
{
    if (!m_db)
        return false;
    try {
        const std::string body = blocklist.toBody();
        SQLite::Statement statement(*m_db, sql);
        kUuid.bind(statement, statement.getIndex(":uuid"), blocklist.uuid);
        kName.bind(statement, statement.getIndex(":name"), blocklist.name);
        bindBody(statement, statement.getIndex(":body"), body);
        kUpdateTime.bind(statement, statement.getIndex(":updateTime"), blocklist.updateTime);
        // An update of a row that is gone by now changes nothing, which is no success either.
        return statement.exec() > 0;
    } catch (const std::exception& writeError) {
        printLine(failure + blocklist.uuid + ", " + writeError.what());
        return false;
    }
}

bool BlocklistManager::saveBlocklist(const Blocklist& blocklist)
{
    if (!m_db)
        return false;
    bool exists = false;
    try {
        // There is no filter on deleted: a deleted row still holds its uuid, and an insert beside
        // it would break the primary key, so it has to be updated instead.
        SQLite::Statement query(*m_db, "SELECT \"uuid\" FROM \"blocklists\" WHERE \"uuid\" = ?");
        kUuid.bind(query, 1, blocklist.uuid);
        exists = query.executeStep();
    } catch (const std::exception& queryError) {
        printLine(std::string("BlocklistManager: failed ") + queryError.what());
        return false;
    }
    return exists ? updateBlocklist(blocklist) : addBlocklist(blocklist);
}

// Example: built-in uuids a, b and stored b, exceptionlist, c give a, b, c; the stored b keeps the
// built-in's place whatever its updateTime.
std::vector<std::string> BlocklistManager::listBlocklists(bool includeBuiltin) const
{
    std::vector<std::string> uuids;
    if (includeBuiltin)
        uuids = loadBuiltinUuids(m_builtinFilename);
    if (!m_db)
        return uuids;
    std::optional<SQLite::Statement> query;
    try {
        query.emplace(
            *m_db, "SELECT \"uuid\" FROM \"blocklists\" WHERE \"deleted\" = 0 ORDER BY \"updateTime\" DESC");
    } catch (const std::exception& queryError) {
        printLine(std::string("BlocklistManager: failed to query blocklists, ") + queryError.what());
        return uuids;
    }
    try {
        while (query->executeStep()) {
            std::string uuid = kUuid.read(query->getColumn(0));
            if (uuid == kExceptionListUuid || std::find(uuids.begin(), uuids.end(), uuid) != uuids.end())
                continue;
            uuids.push_back(std::move(uuid));
        }
    } catch (const std::exception& readError) {
        // A failure partway keeps the uuids gathered so far.
        printLine(std::string("BlocklistManager: failed to read blocklists, ") + readError.what());
    }
    return uuids;
}

std::vector<std::string> BlocklistManager::loadBuiltinUuids(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return {};
    const auto bytes = platform::readStoredFile(path, error);
    if (!bytes) {
        printLine("BlocklistManager: failed to get builtin blocklists, " + error.message());
        return {};
    }
    return parseBuiltinUuids(*bytes);
}

std::vector<std::string> BlocklistManager::parseBuiltinUuids(std::string_view bytes)
{
    const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    // Tested apart from the shape check below so that malformed JSON gets a printed line; valid
    // JSON of another shape gives an empty list silently.
    if (document.is_discarded()) {
        printLine("failed to parse blocklists.json");
        return {};
    }
    const nlohmann::json* entries = builtinEntries(document);
    if (entries == nullptr)
        return {};
    std::vector<std::string> uuids;
    for (const auto& entry : *entries) {
        if (entry.empty())
            continue;
        const auto uuid = entry.find("uuid");
        if (uuid == entry.end() || !uuid->is_string())
            continue;
        // Just a JSON true leaves the entry out; a missing flag, the text "true" or the number 1
        // does not.
        const auto exception = entry.find("isExceptionList");
        if (exception != entry.end() && exception->is_boolean() && exception->get<bool>())
            continue;
        uuids.push_back(uuid->get<std::string>());
    }
    return uuids;
}

// Loads each listed blocklist unexpanded and expands it once, since a second expansion would
// append the host names again and inflate the count. The tag comes last, when the rows exist to be
// matched by name.
std::vector<BlocklistDisplayInfo> BlocklistManager::getBlocklistDisplayInfos(const platform::Clock& clock)
{
    std::vector<BlocklistDisplayInfo> rows;
    for (const auto& uuid : listBlocklists(true)) {
        const BlocklistPtr blocklist = getStoredOrBuiltinBlocklist(uuid);
        if (!blocklist)
            continue;
        expandBlocklist(*blocklist);
        rows.emplace_back(uuid, blocklist->name, std::string(), countBlockedApps(*blocklist),
                          countBlockedWebsites(*blocklist));
    }

    const platform::TimePoint end = clock.now();
    const auto mode = mostUsedMode(sessionModes(end - kFrequentlyUsedWindow, end));
    if (!mode)
        return rows;
    // A session's mode is compared with the blocklist names. The first equal row gets the tag;
    // when none is equal, the next most used mode is not tried.
    const auto tagged = std::find_if(rows.begin(), rows.end(),
                                     [&](const BlocklistDisplayInfo& row) { return row.name == *mode; });
    if (tagged != rows.end())
        tagged->tag = kFrequentlyUsedTag;
    return rows;
}

} // namespace calmora

namespace calmora {

std::vector<std::string> BlocklistManager::sessionModes(platform::TimePoint from, platform::TimePoint to)
{
    // The history is the signed-in user's, whatever folder this store was opened on; every caller
    // opens the store on that user's folder.
    const auto user = User::current();
    SessionHistory history(user ? std::optional(user->userId()) : std::nullopt, true);
    std::vector<std::string> modes;
    // Repeats are kept, since mostUsedMode() counts them.
    for (const auto& item : history.query(from, to))
        modes.push_back(item.mode);
    return modes;
}

} // namespace calmora
