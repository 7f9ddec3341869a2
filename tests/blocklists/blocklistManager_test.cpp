/*
 * Checks how BlocklistManager joins two sources: a JSON file of built-in blocklists and a SQLite
 * database with the user's own and edited ones. Unless the built-in entry is asked for, a stored
 * row wins over it, and listings and name lookups fall back to the built-ins when the database
 * cannot be read. The fixture supplies the JSON file but no database: store(false) creates one,
 * store(true) takes what is there. Tests use plain SQL to inspect or damage rows, and capture
 * stdout because failures are reported there.
 */
#include <gtest/gtest.h>

#include <functional>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "blocklists/BlocklistManager.h"
#include "platform/Base64.h"
#include "support/TempDir.h"

namespace calmora {
namespace {

using namespace std::chrono_literals;

// Two entries lack a uuid and must be skipped without spoiling the rest. Two are named Social, so
// lookups by name have to settle on the first. The exception list is left out of listings but can
// be found by name.
constexpr const char* kBuiltin = R"({"version": 3, "blocklists": [
    {"uuid": "B-SOCIAL", "name": "Social", "blockedWebsiteCategories": ["Social Networks"], "customWebsites": ["x.example"]},
    {"uuid": "exceptionlist", "name": "Exception List", "isExceptionList": true, "blockedWebsites": ["Docs"]},
    {},
    {"name": "No Uuid"},
    {"uuid": "B-GAMES", "name": "Games", "blockedAppCategories": [{"name": "Games"}]},
    {"uuid": "B-SOCIAL-2", "name": "Social"}
]})";

// Counts seconds from a fixed moment: at(1) is one second newer than at(0), so the newest-first
// order never depends on the machine's clock.
platform::TimePoint at(int seconds)
{
    return platform::TimePoint{} + std::chrono::seconds(1'800'000'000 + seconds);
}

// The website is derived from the name, "Games" giving "Games.example". The built-in Games has no
// custom website, so this field shows which source an answer came from.
Blocklist blocklist(const std::string& uuid, const std::string& name, platform::TimePoint updateTime)
{
    Blocklist result(uuid, name);
    result.updateTime = updateTime;
    result.customWebsites = {name + ".example"};
    return result;
}

class BlocklistManagerTest : public testing::Test {
protected:
    BlocklistManagerTest()
    {
        // The folder must exist beforehand, since the manager creates the database file but not
        // the folder around it. The call also creates the base folder, which the built-in file
        // needs.
        std::filesystem::create_directories(userFolder());
        test::writeFile(builtinPath(), kBuiltin);
    }

    std::string userFolder() const { return (m_home.baseFolder() / "users/someone").string(); }
    std::string dbPath() const { return userFolder() + "/blocklists.db"; }
    std::string builtinPath() const { return (m_home.baseFolder() / "blocklists.json").string(); }
    // Each call opens a new manager on the same files, so reading through a second one proves that
    // a write reached the disk.
    BlocklistManager store(bool readOnly) const
    {
        return BlocklistManager(userFolder(), readOnly, builtinPath());
    }

    // Changes the database over a connection of its own, closed on return. The file must already
    // exist, as it is opened without the create flag. An empty `bound` is not bound at all, and
    // SQLite would then read a ? as NULL.
    void exec(const std::string& sql, const std::string& bound = {}) const
    {
        SQLite::Database db(dbPath(), SQLite::OPEN_READWRITE);
        SQLite::Statement statement(db, sql);
        if (!bound.empty())
            statement.bind(1, bound);
        statement.exec();
    }

    // Returns the body as stored, still in base64, also for rows flagged as deleted. An empty
    // string means there is no such row.
    std::string storedBody(const std::string& uuid) const
    {
        SQLite::Database db(dbPath(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT body, deleted, updateTime FROM blocklists WHERE uuid = ?");
        query.bind(1, uuid);
        return query.executeStep() ? query.getColumn(0).getString() : std::string();
    }

    // Returns -1 when there is no row, to tell that apart from 0 for a live row and 1 for a
    // deleted one.
    int storedDeleted(const std::string& uuid) const
    {
        SQLite::Database db(dbPath(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT deleted FROM blocklists WHERE uuid = ?");
        query.bind(1, uuid);
        return query.executeStep() ? query.getColumn(0).getInt() : -1;
    }

private:
    test::TempHome m_home;
    // An empty data folder keeps applications installed on the machine out of the results. It is
    // declared before m_dataDirs, whose initialiser reads it.
    test::TempDir m_noApplications;
    test::ScopedEnv m_dataDirs{"XDG_DATA_DIRS", m_noApplications.str()};
};

TEST_F(BlocklistManagerTest, ReadOnlyStoreOnMissingFileServesBuiltinsOnly)
{
    // The capture spans the refused save and all the reads: for a read-only store a missing file
    // is no failure, so nothing may be printed.
    testing::internal::CaptureStdout();
    auto manager = store(true);
    EXPECT_FALSE(manager.saveBlocklist(blocklist("U1", "Mine", at(0))));
    // getBlocklist() looks in the store only, so a built-in uuid gives null. The listing and the
    // lookup by name answer from the built-in file.
    EXPECT_EQ(manager.getBlocklist("B-SOCIAL", false), nullptr);
    EXPECT_EQ(manager.listBlocklists(true), (std::vector<std::string>{"B-SOCIAL", "B-GAMES", "B-SOCIAL-2"}));
    const auto exceptions = manager.getBlocklistByName("Exception List", false, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Checked after the save and the reads, to show that none of them created the file.
    EXPECT_FALSE(std::filesystem::exists(dbPath()));
    EXPECT_FALSE(manager.hasDatabase());
    ASSERT_TRUE(exceptions);
    EXPECT_EQ(exceptions->uuid, "exceptionlist");
    EXPECT_EQ(exceptions->name, "Exception List");
    ASSERT_EQ(exceptions->blockedWebsites.size(), 1u);
    EXPECT_EQ(exceptions->blockedWebsites[0]->name, "Docs");
}

TEST_F(BlocklistManagerTest, DefaultBuiltinFileIsTheBaseFolderCatalogue)
{
    // Leaves out the third argument, so the manager has to find the built-in file by itself.
    const BlocklistManager manager(userFolder(), true);
    EXPECT_EQ(manager.builtinFilename(), builtinPath());
    EXPECT_EQ(manager.path(), dbPath());
}

TEST_F(BlocklistManagerTest, ReadWriteStoreCreatesTheTableAlsoInAnExistingFile)
{
    // Even a plain listing through a read-write store leaves a database file behind.
    EXPECT_TRUE(store(false).listBlocklists(false).empty());
    EXPECT_TRUE(std::filesystem::exists(dbPath()));

    // A database file without the table (left by an interrupted first run) gets it on the next write.
    std::filesystem::remove(dbPath());
    {
        // The inner scope closes this connection before the manager opens the file.
        SQLite::Database empty(dbPath(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        empty.exec("CREATE TABLE other (x)");
    }
    EXPECT_TRUE(store(false).saveBlocklist(blocklist("U1", "Mine", at(0))));
    EXPECT_EQ(store(true).getBlocklist("U1", false)->name, "Mine");
    EXPECT_TRUE(store(false).saveBlocklist(blocklist("U1", "Renamed", at(1)))); // the update reports too
    EXPECT_EQ(store(true).getBlocklist("U1", false)->name, "Renamed");
}

TEST_F(BlocklistManagerTest, MissingUserFolderIsReportedAndNotCreated)
{
    const std::string folder = userFolder() + "/absent";
    // Starts before the manager is constructed, because the one expected line already comes from
    // the constructor.
    testing::internal::CaptureStdout();
    BlocklistManager manager(folder, false, builtinPath());
    EXPECT_FALSE(manager.saveBlocklist(blocklist("U1", "Mine", at(0))));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(
        printed.starts_with("BlocklistManager: failed to create database " + folder + "/blocklists.db, "))
        << printed;
    // The first line break is also the last character, so exactly one line was printed.
    EXPECT_EQ(printed.find('\n'), printed.size() - 1); // the write said nothing more
    EXPECT_FALSE(manager.hasDatabase());
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Reads still work without a database and give the built-in blocklists.
    EXPECT_EQ(manager.listBlocklists(true), (std::vector<std::string>{"B-SOCIAL", "B-GAMES", "B-SOCIAL-2"}));
}

// No store file leaves the built-in blocklists; a file that is there but cannot be read is a failure,
// though reads fall back to the built-in blocklists as well.
TEST_F(BlocklistManagerTest, AStoreThatCannotBeReadSaysWhyAndAMissingOneIsNoFailure)
{
    // No file exists yet; the save below creates one, and a readable store reports no failure
    // either.
    EXPECT_EQ(store(true).storeReadFailure(), std::nullopt);
    store(false).saveBlocklist(blocklist("U1", "Mine", at(0)));
    EXPECT_EQ(store(true).storeReadFailure(), std::nullopt);

    // Overwrites the whole file with bytes that lack the SQLite header, so the file is there but
    // SQLite refuses to read it.
    test::writeFile(dbPath(), std::string(512, 'x'));
    testing::internal::CaptureStdout();
    const auto failure = store(true).storeReadFailure();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("not a database"), std::string::npos) << *failure;
}

TEST_F(BlocklistManagerTest, SaveInsertsRewritesAndBringsBackDeletedRows)
{
    auto manager = store(false);
    Blocklist mine = blocklist("U1", "Mine", at(0));
    manager.saveBlocklist(mine);
    EXPECT_EQ(storedDeleted("U1"), 0);
    // The body is the base64 of the compact dictionary form.
    const auto decoded = platform::base64Decode(storedBody("U1"));
    ASSERT_TRUE(decoded);
    // Compares parsed JSON, so the order of keys in the text does not matter.
    EXPECT_EQ(nlohmann::json::parse(*decoded), mine.toJson());

    mine.name = "Renamed";
    mine.updateTime = at(10);
    // A second save under the same uuid rewrites the row instead of failing as a duplicate.
    manager.saveBlocklist(mine);
    const auto read = manager.getBlocklist("U1", false);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Renamed");
    EXPECT_EQ(read->updateTime, at(10));

    // A deleted blocklist keeps its row and only gets a flag. The lookups by uuid and by name and
    // the listing all have to pass over it, and the next save sets the flag back to 0.
    exec("UPDATE blocklists SET deleted = 1 WHERE uuid = 'U1'");
    EXPECT_EQ(manager.getBlocklist("U1", false), nullptr);
    EXPECT_EQ(manager.getUuidByName("Renamed"), std::nullopt);
    EXPECT_TRUE(manager.listBlocklists(false).empty());
    manager.saveBlocklist(mine);
    EXPECT_EQ(storedDeleted("U1"), 0);
    EXPECT_EQ(manager.listBlocklists(false), (std::vector<std::string>{"U1"}));
}

TEST_F(BlocklistManagerTest, FailedAndIgnoredWrites)
{
    auto writable = store(false);
    writable.addBlocklist(blocklist("U1", "Mine", at(0)));

    testing::internal::CaptureStdout();
    // Unlike saveBlocklist(), addBlocklist() only inserts, so a uuid already present fails, is
    // reported and leaves the stored row alone. updateBlocklist() on an unknown uuid changes no
    // row and says nothing.
    writable.addBlocklist(blocklist("U1", "Other", at(5)));
    writable.updateBlocklist(blocklist("UNKNOWN", "Nobody", at(5)));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(printed.starts_with("BlocklistManager: failed to add blocklist U1, ")) << printed;
    EXPECT_EQ(printed.find("UNKNOWN"), std::string::npos);
    EXPECT_EQ(writable.getBlocklist("U1", false)->name, "Mine");
    EXPECT_EQ(writable.listBlocklists(false), (std::vector<std::string>{"U1"}));

    // Through a read-only store both calls fail and are reported, the update as well although its
    // row exists.
    auto readOnly = store(true);
    testing::internal::CaptureStdout();
    readOnly.addBlocklist(blocklist("U2", "New", at(0)));
    readOnly.updateBlocklist(blocklist("U1", "Changed", at(9)));
    const std::string refused = testing::internal::GetCapturedStdout();
    EXPECT_NE(refused.find("BlocklistManager: failed to add blocklist U2, "), std::string::npos) << refused;
    EXPECT_NE(refused.find("BlocklistManager: failed to update blocklist U1, "), std::string::npos)
        << refused;
    // Reads through the writable store to confirm that neither refused call changed anything.
    EXPECT_EQ(writable.getBlocklist("U1", false)->name, "Mine");
    EXPECT_EQ(writable.listBlocklists(false), (std::vector<std::string>{"U1"}));
}

TEST_F(BlocklistManagerTest, ListingMergesBuiltinsWithStoredBlocklists)
{
    auto manager = store(false);
    // The times rise with each save, so the newest-first order is the reverse of the order of
    // saving. The exception list is the newest row and still appears in neither listing.
    manager.saveBlocklist(blocklist("U-OLD", "Old", at(1)));
    manager.saveBlocklist(blocklist("B-GAMES", "Games edited", at(2)));
    manager.saveBlocklist(blocklist("U-NEW", "New", at(3)));
    manager.saveBlocklist(blocklist("exceptionlist", "Exception List", at(4)));

    // Built-ins in file order (the exception list left out, an edited one kept in its place), then
    // the user's own, newest first.
    EXPECT_EQ(manager.listBlocklists(true),
              (std::vector<std::string>{"B-SOCIAL", "B-GAMES", "B-SOCIAL-2", "U-NEW", "U-OLD"}));
    // Without built-ins the order is by time alone, so the edited Games (2) sits between New (3)
    // and Old (1).
    EXPECT_EQ(manager.listBlocklists(false), (std::vector<std::string>{"U-NEW", "B-GAMES", "U-OLD"}));
}

TEST_F(BlocklistManagerTest, NamesResolveStoredRowsFirstAndExactly)
{
    auto manager = store(false);
    EXPECT_EQ(manager.getUuidByName("Social"), "B-SOCIAL"); // the first built-in of that name
    // Another uuid with the name of a built-in: the stored row takes over getUuidByName(), while
    // getBuiltinUuid() keeps ignoring the store.
    manager.saveBlocklist(blocklist("U-SOCIAL", "Social", at(0)));
    EXPECT_EQ(manager.getUuidByName("Social"), "U-SOCIAL");
    EXPECT_EQ(manager.getUuidByName("social"), std::nullopt);
    EXPECT_EQ(manager.getBuiltinUuid("Social"), "B-SOCIAL");
    EXPECT_EQ(manager.getBuiltinUuid("Exception List"), "exceptionlist");
    // An entry with this name exists, but without a uuid there is nothing to return.
    EXPECT_EQ(manager.getBuiltinUuid("No Uuid"), std::nullopt);

    // The exception list's name falls back to its fixed uuid only when no entry carries the name.
    test::writeFile(builtinPath(), R"({"blocklists": [{"name": "Exception List"}]})");
    EXPECT_EQ(manager.getBuiltinUuid("Exception List"), std::nullopt);
    // The same manager sees the new content, so the built-in file is read again for the lookup and
    // not kept from an earlier one.
    test::writeFile(builtinPath(), R"({"blocklists": []})");
    EXPECT_EQ(manager.getBuiltinUuid("Exception List"), "exceptionlist");
}

TEST_F(BlocklistManagerTest, GetBlocklistByName)
{
    auto manager = store(false);
    Blocklist edited = blocklist("B-GAMES", "Games", at(0));
    manager.saveBlocklist(edited);

    // The stored row shares both uuid and name with the built-in Games and wins. With true as the
    // last argument the store is passed over and the entry comes from the file, without custom
    // websites.
    EXPECT_EQ(manager.getBlocklistByName("Games", false, false)->customWebsites, edited.customWebsites);
    const auto builtin = manager.getBlocklistByName("Games", false, true);
    ASSERT_TRUE(builtin);
    EXPECT_TRUE(builtin->customWebsites.empty());
    ASSERT_EQ(builtin->blockedAppCategories.size(), 1u);
    // The file gives only the category's name; an entry like that is read as a block of the whole
    // category.
    EXPECT_TRUE(builtin->blockedAppCategories[0]->block);

    EXPECT_EQ(manager.getBlocklistByName("Nobody", false, false), nullptr);
    EXPECT_EQ(manager.getBlocklistByName("exception list", false, false), nullptr);

    // The stored exception list has one custom website and no blocked ones, the built-in has one
    // blocked website, so each check below fits just one source.
    manager.saveBlocklist(blocklist("exceptionlist", "Exception List", at(1)));
    EXPECT_EQ(manager.getBlocklistByName("Exception List", false, false)->customWebsites.size(), 1u);
    EXPECT_EQ(manager.getBlocklistByName("Exception List", false, true)->blockedWebsites.size(), 1u);

    // Without the file there is no entry to build from, so the result is null even for the
    // exception list.
    std::filesystem::remove(builtinPath());
    EXPECT_EQ(manager.getBlocklistByName("Exception List", false, true), nullptr);
}

TEST_F(BlocklistManagerTest, UnreadableRowsAreSkippedNeverEmptied)
{
    auto manager = store(false);
    // U-BAD exists only in the store, while B-SOCIAL also has a built-in entry. That difference
    // decides whether a lookup by name gives null or falls back.
    manager.saveBlocklist(blocklist("U-BAD", "Bad", at(0)));
    exec("UPDATE blocklists SET body = ? WHERE uuid = 'U-BAD'", "bm90IGpzb24=\n"); // line break: not base64
    manager.saveBlocklist(blocklist("B-SOCIAL", "Social", at(1)));
    // Damaged in another way: the base64 and the JSON are both valid, but the content is an array
    // and not a dictionary.
    exec("UPDATE blocklists SET body = ? WHERE uuid = 'B-SOCIAL'", platform::base64Encode("[1]"));

    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.getBlocklist("U-BAD", false), nullptr);
    // A user-made blocklist whose row cannot be read is not handed out as an empty one.
    EXPECT_EQ(manager.getBlocklistByName("Bad", false, false), nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("BlocklistManager: failed to read stored blocklist U-BAD, "), std::string::npos)
        << printed;

    // An edited built-in whose row cannot be read falls back to the built-in entry.
    testing::internal::CaptureStdout();
    const auto social = manager.getBlocklistByName("Social", false, false);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(social);
    EXPECT_EQ(social->customWebsites, (std::vector<std::string>{"x.example"}));
    // The rows are still listed, for the synchroniser to repair.
    EXPECT_EQ(manager.listBlocklists(false), (std::vector<std::string>{"B-SOCIAL", "U-BAD"}));
    // getBuiltinBlocklist() looks in the built-in file only, so a stored uuid gives null.
    EXPECT_EQ(manager.getBuiltinBlocklist("U-BAD"), nullptr);
    EXPECT_EQ(manager.getBuiltinBlocklist("B-GAMES")->name, "Games");
}

TEST_F(BlocklistManagerTest, FailuresPrintOneLineAndFallBackToTheBuiltins)
{
    // A read-only store uses an existing file as it is, here one without the table.
    {
        // The scope closes this connection before the manager under test opens the file.
        SQLite::Database other(dbPath(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE other (x)");
    }
    auto manager = store(true);
    // A folder in place of the file exists but cannot be read as one, which is a failure to
    // report; a path that does not exist is passed over silently.
    const std::string builtinFolder = userFolder() + "/a-folder.json";
    std::filesystem::create_directories(builtinFolder);

    // `run` makes the call and checks its result; `linePrefix` is how the single printed line must
    // begin.
    struct Case {
        const char* operation;
        std::function<void()> run;
        std::string linePrefix;
    };
    const std::string queryFailed = "BlocklistManager: failed to query blocklists, ";
    const std::string builtinFailed = "BlocklistManager: failed to get builtin blocklists, ";
    // The order matters: the case with broken JSON overwrites the built-in file, so the cases that
    // expect built-in uuids have to come before it. getBlocklist() gives null even for a built-in
    // uuid, while the lookup by name and the listing fall back.
    const std::vector<Case> cases{
        {"getBlocklist", [&] { EXPECT_EQ(manager.getBlocklist("B-SOCIAL", false), nullptr); }, queryFailed},
        {"getUuidByName", [&] { EXPECT_EQ(manager.getUuidByName("Games"), "B-GAMES"); }, queryFailed},
        {"listBlocklists",
         [&] {
             EXPECT_EQ(manager.listBlocklists(true),
                       (std::vector<std::string>{"B-SOCIAL", "B-GAMES", "B-SOCIAL-2"}));
         },
         queryFailed},
        {"saveBlocklist", [&] { manager.saveBlocklist(blocklist("U1", "Mine", at(0))); },
         "BlocklistManager: failed no such table"},
        {"getBuiltinUuid of a file that is not JSON",
         [&] {
             // With no readable entry left, the exception list's name still resolves to its fixed
             // uuid.
             test::writeFile(builtinPath(), "{broken");
             EXPECT_EQ(manager.getBuiltinUuid("Exception List"), "exceptionlist");
         },
         builtinFailed},
        {"loadBuiltinUuids of an unreadable file",
         [&] { EXPECT_TRUE(BlocklistManager::loadBuiltinUuids(builtinFolder).empty()); }, builtinFailed},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        c.run();
        // A failed expectation inside run() prints to the captured stdout too, so it shows up in
        // `printed` and in the messages below.
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(printed.starts_with(c.linePrefix)) << c.operation << " printed: " << printed;
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << c.operation << " printed: " << printed;
    }
}

// These functions are static and need neither a store nor a user folder, hence a plain TEST
// without the fixture.
TEST(BlocklistManagerBuiltins, ParseBuiltinUuids)
{
    EXPECT_EQ(BlocklistManager::parseBuiltinUuids(kBuiltin),
              (std::vector<std::string>{"B-SOCIAL", "B-GAMES", "B-SOCIAL-2"}));
    // An element that is not an object voids the whole list, even the valid "A" before it, whereas
    // an empty object in kBuiltin is skipped on its own. A `blocklists` value that is not an array
    // gives nothing either.
    EXPECT_TRUE(BlocklistManager::parseBuiltinUuids(R"({"blocklists": [{"uuid": "A"}, 1]})").empty());
    EXPECT_TRUE(BlocklistManager::parseBuiltinUuids(R"({"blocklists": {"uuid": "A"}})").empty());
    // The string "yes" does not count as the exception flag, so that entry stays, and a repeated
    // uuid is kept twice.
    EXPECT_EQ(BlocklistManager::parseBuiltinUuids(
                  R"({"blocklists": [{"uuid": "A", "isExceptionList": "yes"}, {"uuid": "A"}]})"),
              (std::vector<std::string>{"A", "A"}));

    // This message has no "BlocklistManager: " in front and is compared whole, line break
    // included.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(BlocklistManager::parseBuiltinUuids("{broken").empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to parse blocklists.json\n");

    // A built-in file that does not exist counts as having no built-ins, so the result is empty
    // and nothing is printed.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(BlocklistManager::loadBuiltinUuids("/nonexistent/blocklists.json").empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
} // namespace calmora
