#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "platform/Clock.h"
#include "values/Blocklist.h"
#include "values/BlocklistDisplayInfo.h"

namespace calmora {

// One user's blocklists: the rows of "blocklists.db" in the user folder (the user's own blocklists
// and edited copies of built-in ones), merged on every read with the built-in blocklists of
// "blocklists.json" in the base folder. The exception list (name "Exception List", uuid
// "exceptionlist") is kept apart: it is never listed.
//
// A store serves one action and keeps no cache. No operation throws; failures are printed to
// standard output and give the result documented with each operation. Without a database (a
// read-only store on a missing file, or a file that cannot be opened) reads fall back to the
// built-in file and writes do nothing.
class BlocklistManager {
public:
    static constexpr const char* kExceptionListUuid = "exceptionlist";
    static constexpr const char* kExceptionListName = "Exception List";
    static constexpr const char* kFrequentlyUsedTag = "frequently used";

    // Opens `userFolder`/blocklists.db. A read-only store never creates anything; a read-write store
    // creates the file (not the folder) and the table when missing. An empty `builtinFilename` means
    // the base folder's "blocklists.json".
    BlocklistManager(const std::string& userFolder, bool readOnly, const std::string& builtinFilename = {});
    ~BlocklistManager();
    BlocklistManager(const BlocklistManager&) = delete;
    BlocklistManager& operator=(const BlocklistManager&) = delete;

    // One row per listed blocklist (listBlocklists(true) order) with the counts of its expanded
    // content, the most used blocklist of the signed-in user's sessions of the last 604800 s tagged
    // "frequently used". A stored row that cannot be read and has no built-in entry gets no row.
    std::vector<BlocklistDisplayInfo>
    getBlocklistDisplayInfos(const platform::Clock& clock = platform::systemClock());

    // The uuid of the first built-in entry with exactly this name (nothing when that entry has no text
    // uuid); without such an entry "Exception List" still gives "exceptionlist".
    std::optional<std::string> getBuiltinUuid(const std::string& name) const;
    // A stored, not deleted blocklist's uuid by exact name, else getBuiltinUuid().
    std::optional<std::string> getUuidByName(const std::string& name) const;

    // The stored, not deleted blocklist with this uuid; with `expand`, filled in from the catalogues.
    // nullptr when there is none or its row cannot be read (a line says so).
    BlocklistPtr getBlocklist(const std::string& uuid, bool expand) const;
    // The blocklist of this name: the stored copy unless `builtinOnly`, else the built-in entry of the
    // uuid the name resolves to. "Exception List" stands for "exceptionlist" and falls back to the
    // built-in exception list (empty when the file has none). For any other name nullptr when the name
    // resolves to no uuid, the built-in file cannot be read, or the file holds no entry with that uuid
    // (so a stored row that cannot be read never comes back as an empty blocklist).
    BlocklistPtr getBlocklistByName(const std::string& name, bool expand, bool builtinOnly) const;
    // The built-in entry with this uuid; nullptr when the built-in file cannot be read or holds no
    // entry with that uuid. Never expanded.
    BlocklistPtr getBuiltinBlocklist(const std::string& uuid) const;
    // A listed blocklist as the person sees it: the stored copy, else the built-in entry (a stored row
    // that cannot be read has only a built-in entry to stand in). Never expanded.
    BlocklistPtr getStoredOrBuiltinBlocklist(const std::string& uuid) const;

    // The writes return whether the row was written; failures are printed as well.
    // Inserts a row; fails (printed) when the uuid is already stored, deleted or not.
    bool addBlocklist(const Blocklist& blocklist);
    // Rewrites the row of the blocklist's uuid (deleted or not) and clears its deletion mark; an unknown
    // uuid changes nothing.
    bool updateBlocklist(const Blocklist& blocklist);
    // updateBlocklist when a row with the uuid exists (deleted or not), else addBlocklist. The
    // blocklist's own updateTime is written; the store never stamps a time.
    bool saveBlocklist(const Blocklist& blocklist);

    // With `includeBuiltin`, the built-in uuids in file order (exception lists left out), then the
    // stored, not deleted uuids, newest updateTime first, without "exceptionlist" and without any uuid
    // already listed.
    std::vector<std::string> listBlocklists(bool includeBuiltin) const;

    // The uuids of the built-in entries that are not exception lists, in file order.
    static std::vector<std::string> loadBuiltinUuids(const std::string& path);
    static std::vector<std::string> parseBuiltinUuids(std::string_view bytes);

    const std::string& builtinFilename() const { return m_builtinFilename; }
    const std::string& path() const { return m_path; }
    bool hasDatabase() const { return m_db != nullptr; }
    // Why the stored blocklists cannot be read (the file cannot be opened or answers no query); nothing
    // when they can, or when there is no store file, which leaves the built-in blocklists.
    std::optional<std::string> storeReadFailure() const;

private:
    std::optional<std::string> readBuiltinFile() const;
    // Runs an insert or update that names the parameters :uuid, :name, :body and :updateTime.
    bool writeRow(const char* sql, const Blocklist& blocklist, const char* failure);
    // The modes of the signed-in user's sessions that started in [from, to].
    static std::vector<std::string> sessionModes(platform::TimePoint from, platform::TimePoint to);

    std::string m_builtinFilename;
    std::string m_path;
    std::unique_ptr<SQLite::Database> m_db;
    std::optional<std::string> m_openFailure;
};

} // namespace calmora
