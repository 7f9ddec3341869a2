#include "records/StoreFile.h"

#include "records/BtConfig.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace calmora {

namespace {

constexpr int kBusyTimeoutMs = 5000;

} // namespace

StoreFile openStoreFile(const std::string& path, bool readOnly, std::string_view createTableStatement)
{
    StoreFile store;
    std::error_code ignored;
    const bool exists = std::filesystem::exists(path, ignored);
    if (!exists && readOnly)
        return store;

    const int access =
        readOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE | (exists ? 0 : SQLite::OPEN_CREATE);
    try {
        // A link put in the store's place is refused rather than followed.
        store.db = std::make_unique<SQLite::Database>(
            path, access | SQLite::OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, kBusyTimeoutMs);
    } catch (const std::exception& error) {
        store.failure =
            StoreOpenFailure{exists ? StoreOpenStep::OpenExisting : StoreOpenStep::Create, error.what()};
        return store;
    }
    // A new store is the user's alone; its journals take its mode.
    if (!exists)
        std::filesystem::permissions(path, BtConfig::kPrivateFileMode, ignored);
    if (readOnly)
        return store;
    try {
        store.db->exec(std::string(createTableStatement));
    } catch (const std::exception& error) {
        store.failure = StoreOpenFailure{StoreOpenStep::CreateTable, error.what()};
    }
    return store;
}

} // namespace calmora
