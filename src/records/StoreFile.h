#pragma once

#include <SQLiteCpp/Database.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// Which step of opening a per-user store failed; each store words its own line for it.
enum class StoreOpenStep { OpenExisting, Create, CreateTable };

struct StoreOpenFailure {
    StoreOpenStep step;
    std::string message;
};

struct StoreFile {
    // Set unless opening or creating the file failed; a failed table creation keeps the connection.
    std::unique_ptr<SQLite::Database> db;
    std::optional<StoreOpenFailure> failure;
};

// Opens a per-user SQLite store the way every store does: an existing file read-only or read-write;
// a missing file only for read-write, and then created (never its folder). Read-write opens make sure
// the table is there, also in a file someone else made. Every connection is serialized and waits up to
// 5 s for the other program's lock, so a finished session is not lost while the other program reads.
// A read-only open of a missing file gives no connection and no failure.
StoreFile openStoreFile(const std::string& path, bool readOnly, std::string_view createTableStatement);

} // namespace calmora
