/*
 * Exercises the per-user SQLite store of finished sessions, partly through its own calls and
 * partly by reading the file with the sqlite3 command, which must be installed. The fixture makes
 * the user's folder first, because the store opens a file there but does not create the folder.
 * Many tests open the same file more than once: a read-write store makes the table and indexes and
 * inserts, and a later store shows what was kept. Failures inside the store surface as printed log
 * lines, so tests capture standard output around the call in question.
 */
#include "records/SessionHistory.h"

#include "platform/DateFormats.h"
#include "records/HelperLog.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <memory>

namespace calmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Takes valid text; the optional is dereferenced without a check.
platform::TimePoint at(const char* internetDateTime)
{
    return *platform::fromInternetDateTime(internetDateTime);
}

// Gives the four times different fractions, so a lost millisecond or a swapped column shows. A
// start of 08:30:00.250 gives the end 08:55:00.250, the actual start 08:30:01.750 and the actual
// end 08:55:00.000. The schedule, the counters and synced keep their defaults.
SessionHistoryItem session(const std::string& id, const char* start)
{
    SessionHistoryItem item;
    item.sessionId = id;
    item.mode = "Work";
    item.startTime = at(start);
    item.endTime = item.startTime + 25min;
    item.actualStartTime = item.startTime + 1500ms;
    item.actualEndTime = item.endTime - 250ms;
    return item;
}

// Keeps the order of the items, so a comparison also checks the sorting.
std::vector<std::string> ids(const std::vector<SessionHistoryItem>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.sessionId);
    return result;
}

// Runs a statement through the sqlite3 shell, as a person inspecting the file would.
std::string sqliteShell(const fs::path& database, const std::string& sql)
{
    // The SQL stands inside double quotes on the command line, so a double quote within it must
    // arrive as \" and is written \\\" in the callers' literals.
    const std::string command = "sqlite3 -readonly '" + database.string() + "' \"" + sql + "\"";
    // pclose runs when the pointer goes out of scope. If popen fails the pointer is null, the loop
    // is skipped and the result is empty, which fails the caller's comparison unless it expects
    // nothing.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    // A row longer than the buffer arrives in pieces, which are joined again below.
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return output;
}

class SessionHistoryTest : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder()); }
    // The | of the user id is dropped from the folder name.
    fs::path folder() const { return home.baseFolder() / "users" / "auth0k1"; }
    fs::path file() const { return folder() / "sessionHistory.db"; }

    test::TempHome home;
    const std::string userId = "auth0|k1";
};

TEST_F(SessionHistoryTest, ReadWriteCreatesTheTableTheShellSees)
{
    {
        // The inner scope closes the store before another process reads the file.
        SessionHistory history(userId, false);
        ASSERT_NE(history.db(), nullptr);
        EXPECT_EQ(history.path(), file().string());
        EXPECT_TRUE(history.query(std::nullopt, std::nullopt).empty());
        history.insert(session("S1", "2024-03-05T08:30:00.250Z"));
    }
    // Beside the sessions, their stretches that the streaks are read from.
    EXPECT_EQ(sqliteShell(file(), "SELECT name FROM sqlite_master WHERE type = 'table'"),
              "sessions\nsessionStretches\nsessionStretchesCover\n");
    // There is no column for tickedDuration, so that value is lost on storing. No column is a
    // declared primary key either; sessionId is kept unique by an index.
    EXPECT_EQ(
        sqliteShell(file(), "SELECT name, type, \\\"notnull\\\", pk FROM pragma_table_info('sessions')"),
        "sessionId|TEXT|1|0\n"
        "scheduleId|TEXT|0|0\n"
        "startTime|TEXT|1|0\n"
        "endTime|TEXT|1|0\n"
        "actualStartTime|TEXT|1|0\n"
        "actualEndTime|TEXT|1|0\n"
        "synced|INTEGER|1|0\n"
        "mode|TEXT|1|0\n"
        "numTimesBlockingApp|INTEGER|1|0\n"
        "numTimesBlockingWebsite|INTEGER|1|0\n");
    // The index behind UNIQUE on sessionId, the one the statistics read by start time through, and the
    // one the synchroniser finds unsynced rows through.
    EXPECT_EQ(sqliteShell(file(), "SELECT il.\\\"unique\\\", ii.name FROM pragma_index_list('sessions') il, "
                                  "pragma_index_info(il.name) ii ORDER BY ii.name"),
              "1|sessionId\n0|startTime\n0|startTime\n0|synced\n");
    // Times are stored as text with three decimals and no zone letter, all of one width, so
    // comparing them as text also orders them in time. An unset scheduleId becomes NULL, not an
    // empty string.
    EXPECT_EQ(
        sqliteShell(file(), "SELECT startTime, actualEndTime, scheduleId IS NULL, synced FROM sessions"),
        "2024-03-05T08:30:00.250|2024-03-05T08:55:00.000|1|0\n");
}

TEST_F(SessionHistoryTest, ItemsComeBackAsInsertedButTickedDuration)
{
    auto item = session("S1", "2024-03-05T08:30:00.250Z");
    item.scheduleId = "P1";
    item.tickedDuration = 1499;
    item.numTimesBlockingApp = 3;
    item.numTimesBlockingWebsite = 5;
    item.synced = true;
    // The temporary store closes at the end of the statement, so the item below is read back from
    // the file.
    SessionHistory(userId, false).insert(item);

    const auto items = SessionHistory(userId, true).query(std::nullopt, std::nullopt);
    ASSERT_EQ(items.size(), 1u);
    auto expected = item;
    expected.tickedDuration = 0;
    EXPECT_EQ(items[0], expected);
}

TEST_F(SessionHistoryTest, QueryRangeCoversFromUpToButNotTo)
{
    SessionHistory history(userId, false);
    history.insert(session("before", "2024-03-05T07:59:59.999Z"));
    history.insert(session("atFrom", "2024-03-05T08:00:00Z"));
    history.insert(session("inside", "2024-03-05T08:30:00Z"));
    history.insert(session("atTo", "2024-03-05T09:00:00Z"));

    const auto from = at("2024-03-05T08:00:00Z");
    const auto to = at("2024-03-05T09:00:00Z");
    using Ids = std::vector<std::string>;
    // Inserted oldest first, returned newest first.
    EXPECT_EQ(ids(history.query(std::nullopt, std::nullopt)), (Ids{"atTo", "inside", "atFrom", "before"}));
    EXPECT_EQ(ids(history.query(from, to)), (Ids{"inside", "atFrom"}));
    EXPECT_EQ(ids(history.query(from, std::nullopt)), (Ids{"atTo", "inside", "atFrom"}));
    // With `from` as the upper bound, the session starting exactly then is left out, and the one a
    // millisecond earlier remains.
    EXPECT_EQ(ids(history.query(std::nullopt, from)), (Ids{"before"}));
    EXPECT_TRUE(history.query(from, from).empty());
    // A session that began before `from` does not count, however long it ran.
    EXPECT_TRUE(history.query(at("2024-03-05T08:00:00.001Z"), at("2024-03-05T08:10:00Z")).empty());
}

TEST_F(SessionHistoryTest, SameSessionTwiceKeepsTheFirstRowAndLogsOnce)
{
    SessionHistory history(userId, false);
    history.insert(session("S1", "2024-03-05T08:30:00Z"));
    auto again = session("S1", "2024-03-06T08:30:00Z");
    again.mode = "Other";
    CaptureStdout();
    // Only the id collides; the start and the mode differ. The row already there wins and nothing
    // is thrown: the constraint error ends up in the log.
    history.insert(again);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("UNIQUE"));

    const auto items = history.query(std::nullopt, std::nullopt);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].mode, "Work");
}

TEST_F(SessionHistoryTest, ReadOnlyWithoutAFileIsQuietAndEmpty)
{
    // Capturing starts before the store is built, so that opening has to be quiet too, not just
    // the calls on a store whose db() is null.
    CaptureStdout();
    SessionHistory history(userId, true);
    EXPECT_EQ(history.db(), nullptr);
    EXPECT_TRUE(history.query(std::nullopt, std::nullopt).empty());
    history.insert(session("S1", "2024-03-05T08:30:00Z"));
    EXPECT_TRUE(history.streaks().empty());
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(file()));

    // Writing through a read-only store fails inside SQLite and is logged.
    SessionHistory(userId, false);
    // The read-write store above has made the file, so this one does open, and the insert gets as
    // far as SQLite.
    SessionHistory readOnly(userId, true);
    CaptureStdout();
    readOnly.insert(session("S1", "2024-03-05T08:30:00Z"));
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("readonly"));
}

TEST_F(SessionHistoryTest, NoUserFolderMeansNoStore)
{
    // Without the folder a read-write open fails and says so; the folder is not created.
    CaptureStdout();
    SessionHistory missingFolder(std::optional<std::string>("someone-else"), false);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("Failed to open "));
    EXPECT_EQ(missingFolder.db(), nullptr);
    EXPECT_FALSE(fs::exists(home.baseFolder() / "users" / "someone-else"));

    // Nobody signed in (or an id naming no folder) never opens a file in the shared "users" folder.
    for (const auto& id : {std::optional<std::string>(), std::optional<std::string>("|")}) {
        // An id of | has nothing left once that character is dropped, so it would lead to "users"
        // itself. The output is thrown away, as the test makes no claim about it.
        CaptureStdout();
        SessionHistory nobody(id, false);
        GetCapturedStdout();
        EXPECT_EQ(nobody.db(), nullptr);
        EXPECT_FALSE(fs::exists(home.baseFolder() / "users" / "sessionHistory.db"));
    }
}

TEST_F(SessionHistoryTest, FileWithoutTheTableGetsItOnReadWriteOpen)
{
    // SQLite takes a file of zero bytes for an empty database, so the read-only open succeeds and
    // it is the query that fails.
    test::writeFile(file(), "");
    {
        SessionHistory readOnly(userId, true);
        ASSERT_NE(readOnly.db(), nullptr);
        CaptureStdout();
        EXPECT_TRUE(readOnly.query(std::nullopt, std::nullopt).empty());
        EXPECT_THAT(GetCapturedStdout(), HasSubstr("no such table"));
    }
    SessionHistory history(userId, false);
    history.insert(session("S1", "2024-03-05T08:30:00Z"));
    EXPECT_EQ(history.query(std::nullopt, std::nullopt).size(), 1u);
}

TEST_F(SessionHistoryTest, AnOlderFileGetsTheIndexesOnItsNextReadWriteOpenOnly)
{
    // The index that SQLite makes itself for UNIQUE has no SQL text, so the condition leaves just
    // the ones made by a statement.
    const std::string indexes = "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL";
    {
        SessionHistory history(userId, false);
        history.insert(session("S1", "2024-03-05T08:30:00Z"));
        // Dropping the indexes turns a new file into one that has the table and a row but lacks
        // them.
        history.db()->exec("DROP INDEX \"sessions_startTime\"");
        history.db()->exec("DROP INDEX \"sessions_synced\"");
    }
    // A read-only store can't add the indexes; the query runs without them.
    SessionHistory(userId, true).query(std::nullopt, std::nullopt);
    EXPECT_EQ(sqliteShell(file(), indexes), "");
    SessionHistory(userId, false);
    EXPECT_EQ(sqliteShell(file(), indexes + " ORDER BY name"), "sessions_startTime\nsessions_synced\n");
    EXPECT_EQ(SessionHistory(userId, true).query(std::nullopt, std::nullopt).size(), 1u);
}

TEST_F(SessionHistoryTest, UnsyncedItemsAreReadByQuery)
{
    SessionHistory history(userId, false);
    history.insert(session("A", "2024-03-05T08:30:00Z"));
    history.insert(session("B", "2024-03-05T08:31:00Z"));
    history.insert(session("C", "2024-03-05T08:32:00Z"));
    history.db()->exec("UPDATE \"sessions\" SET \"synced\" = 1 WHERE \"sessionId\" = 'B'");
    // B was marked by plain SQL after all three were inserted, so the query has to look at the
    // stored value. The rest comes newest first.
    EXPECT_EQ(ids(history.unsyncedItems()), (std::vector<std::string>{"C", "A"}));
}

TEST_F(SessionHistoryTest, RowThatDoesNotReadEndsTheQueryEmpty)
{
    SessionHistory history(userId, false);
    history.insert(session("S1", "2024-03-05T08:30:00Z"));
    // Ten values in the order of the table's columns; '5 March' lands in startTime, which does not
    // parse. S1 is still readable, yet the whole result is empty: one bad row discards the others,
    // and the log names the column.
    history.db()->exec("INSERT INTO sessions VALUES ('S2', NULL, '5 March', '', '', '', 0, 'Work', 0, 0)");
    CaptureStdout();
    EXPECT_TRUE(history.query(std::nullopt, std::nullopt).empty());
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("startTime"));
}

TEST_F(SessionHistoryTest, InsertWaitsForAReaderOfTheOtherProgram)
{
    SessionHistory(userId, false).insert(session("S1", "2024-03-05T08:30:00Z"));

    SQLite::Database reader(file().string(), SQLite::OPEN_READONLY);
    // A plain BEGIN takes no lock yet; the first step of the SELECT does, hence the step before
    // the writer starts.
    reader.exec("BEGIN");
    SQLite::Statement read(reader, "SELECT COUNT(*) FROM sessions");
    ASSERT_TRUE(read.executeStep()); // holds the shared lock until the transaction ends

    // Opens a connection of its own on another thread, as a second program would.
    auto writer = std::async(std::launch::async, [this] {
        SessionHistory history(userId, false);
        history.insert(session("S2", "2024-03-06T08:30:00Z"));
    });
    EXPECT_EQ(writer.wait_for(300ms), std::future_status::timeout); // waiting, not failed
    // The statement is reset before COMMIT, since a SELECT still in progress would hold on to its
    // shared lock and keep the writer waiting.
    read.reset();
    reader.exec("COMMIT");
    // Waits for the thread and passes on an exception from it, so the query below sees the
    // finished insert.
    writer.get();

    EXPECT_EQ(ids(SessionHistory(userId, true).query(std::nullopt, std::nullopt)),
              (std::vector<std::string>{"S2", "S1"}));
}

TEST_F(SessionHistoryTest, ColumnsBindValuesForOtherStatements)
{
    SessionHistory history(userId, false);
    history.insert(session("S1", "2024-03-05T08:30:00Z"));
    history.insert(session("it's \"quoted\"", "2024-03-06T08:30:00Z"));

    // How a caller marks one row synced: names from the constants, values bound.
    SQLite::Statement update(*history.db(), "UPDATE " + std::string(SessionHistory::table) + " SET " +
                                                std::string(SessionHistory::synced.name) + " = ? WHERE " +
                                                std::string(SessionHistory::sessionId.name) + " = ?");
    // Parameters count from 1, in the order of the question marks: the new value first, then the
    // id.
    SessionHistory::synced.bind(update, 1, true);
    SessionHistory::sessionId.bind(update, 2, "it's \"quoted\"");
    // exec() returns the number of changed rows; 1 shows that the id with both kinds of quotes
    // matched as a value, without any escaping.
    EXPECT_EQ(update.exec(), 1);

    const auto items = history.query(std::nullopt, std::nullopt);
    ASSERT_EQ(items.size(), 2u);
    // Newest first, so index 0 is the quoted id from 6 March and S1 stays unsynced.
    EXPECT_TRUE(items[0].synced);
    EXPECT_FALSE(items[1].synced);
}

} // namespace
} // namespace calmora
