// A finished session's history row against a busy or unwritable history: a session that ends while the
// synchroniser imports a large reply is recorded, and one whose row cannot be written is kept until a
// later start or synchronisation pass writes it.
#include "BlockEngineFakes.h"
#include "StandinHarness.h"
#include "support/Eventually.h"

#include "network/DataSynchronizer.h"
#include "network/ServerRequest.h"
#include "records/BtConfig.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <thread>

using namespace calmora;
using namespace calmora::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class FinishedSessionRecordingTest : public BlockEngineTest {
protected:
    void SetUp() override
    {
        BlockEngineTest::SetUp();
        standin.writeServiceJson(home.baseFolder());
        web = std::make_unique<ServerRequest>(
            ServiceSettings::load(std::nullopt, home.baseFolder() / "service.json"));
        userId = standin->createUser("ada@example.com", "Secret-123");
        token = standin->issueTokens(userId).accessToken;
        signIn(userId);
        BlocklistManager(*User::current()->userFolder(), false).saveBlocklist(Blocklist("work-list", "Work"));
    }

    // A synchroniser of sessions only, driven by the test, talking to the stand-in.
    std::unique_ptr<DataSynchronizer> synchronizer()
    {
        DataSynchronizer::Environment environment;
        environment.currentUser = [this](bool) {
            return DataSynchronizer::UserSnapshot{userId, *User::current()->userFolder(), token};
        };
        environment.log = [](const std::string&) {
        };
        environment.server = web.get();
        auto made = std::make_unique<DataSynchronizer>(std::move(environment), false);
        made->syncSchedules = false;
        made->syncBlocklists = false;
        return made;
    }

    // Runs a one-minute session from start to end; its id.
    std::string runShortSession()
    {
        BlockExecutor executor(session("Work", clock.now(), 60s), true, true, executorEnvironment());
        executor.start();
        clock.advance(60s);
        executor.stop();
        return executor.session->sessionId;
    }

    bool recorded(const std::string& sessionId)
    {
        const auto rows = SessionHistory(userId, true).query(std::nullopt, std::nullopt);
        return std::any_of(rows.begin(), rows.end(),
                           [&](const auto& row) { return row.sessionId == sessionId; });
    }
    std::int64_t storedRows()
    {
        try {
            SQLite::Database db(*User::current()->userFolder() + "/sessionHistory.db", SQLite::OPEN_READONLY,
                                5000);
            SQLite::Statement count(db, "SELECT COUNT(*) FROM sessions");
            return count.executeStep() ? count.getColumn(0).getInt64() : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }
    // How many rows were stored after the row of `sessionId` (the rows' ids grow as they are stored).
    std::int64_t rowsStoredAfter(const std::string& sessionId)
    {
        SQLite::Database db(*User::current()->userFolder() + "/sessionHistory.db", SQLite::OPEN_READONLY,
                            5000);
        SQLite::Statement count(db, "SELECT COUNT(*) FROM sessions WHERE rowid > "
                                    "(SELECT rowid FROM sessions WHERE sessionId = ?)");
        count.bind(1, sessionId);
        return count.executeStep() ? count.getColumn(0).getInt64() : 0;
    }
    fs::path keptFile() const { return home.baseFolder() / "unrecordedSessions.json"; }

    // A history whose table has none of the columns a row needs: every insert fails until it is mended.
    void breakHistory()
    {
        SQLite::Database db(*User::current()->userFolder() + "/sessionHistory.db",
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("DROP TABLE IF EXISTS sessions");
        db.exec("CREATE TABLE sessions (unrelated TEXT)");
    }
    void mendHistory()
    {
        SQLite::Database db(*User::current()->userFolder() + "/sessionHistory.db", SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE sessions");
    }

    standin::StandinHarness standin;
    std::unique_ptr<ServerRequest> web;
    std::string userId;
    std::string token;
};

TEST_F(FinishedSessionRecordingTest, ASessionEndingWhileALargeReplyIsImportedIsRecorded)
{
    // One reply of `imported` sessions named after `prefix`, whatever page size was asked for; its text
    // is put together directly, which is quicker than building it as JSON values.
    const auto replyOf = [&](const std::string& prefix, int imported) {
        std::string body = R"({"sessions":[)";
        const auto first = std::chrono::floor<std::chrono::seconds>(clock.now()) - 24h * 365;
        for (int i = 0; i < imported; ++i) {
            SessionHistoryItem item;
            item.mode = "Work";
            item.sessionId = prefix + std::to_string(i);
            item.startTime = item.actualStartTime = first - std::chrono::minutes(30 * i);
            item.endTime = item.actualEndTime = item.startTime + 25min;
            body += i == 0 ? "{" : ",{";
            bool firstField = true;
            for (const auto& [key, value] : item.toDictionary()) {
                body += (firstField ? "\"" : ",\"") + key + "\":\"" + value + "\"";
                firstField = false;
            }
            body += "}";
        }
        return body + "]}";
    };

    // The case needs the import far from its end as the session ends (at most half of it in), and still
    // under way as the session's row goes in. A crowded machine may let the import get further first, or
    // hold up the session's end until the rest of it is in: then the case is made again, with a larger
    // reply of other sessions. A row that waits for the whole import comes last every time.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const int imported = 20000 * attempt;
        standin->scriptReply("GET", "/sessions", 200,
                             replyOf("imported-" + std::to_string(attempt) + "-", imported));
        const auto rowsBefore = storedRows();
        auto sync = synchronizer();
        std::jthread pass([&] { sync->sync(); });
        // Under way once its first rows are in.
        ASSERT_TRUE(eventually([&] { return storedRows() > rowsBefore; }, std::chrono::minutes(5)));
        BlockExecutor executor(session("Work", clock.now(), 60s), true, true, executorEnvironment());
        executor.start();
        clock.advance(60s);
        const bool importUnderWay = storedRows() <= rowsBefore + imported / 2;
        executor.stop();
        const std::string sessionId = executor.session->sessionId;
        pass.join();

        EXPECT_TRUE(recorded(sessionId));
        EXPECT_EQ(storedRunningSession(), nullptr);
        EXPECT_FALSE(fs::exists(keptFile()));
        EXPECT_EQ(sync->numDownloadedItems, imported);
        EXPECT_EQ(storedRows(), rowsBefore + imported + 1);
        // The row went in between two batches of the import, not after a wait for the whole of it: rows
        // of the import were stored after it.
        const auto storedAfter = rowsStoredAfter(sessionId);
        if (importUnderWay && storedAfter > 0)
            break;
        ASSERT_LT(attempt, kAttempts) << (importUnderWay ? "the session's row went in after the whole import"
                                                         : "the import was more than half in before the "
                                                           "session ended");
    }
}

TEST_F(FinishedSessionRecordingTest, ARowThatCannotBeWrittenIsKeptUntilAStartOrAPassWritesIt)
{
    // Taken up when the session runner starts.
    breakHistory();
    const std::string atStart = runShortSession();
    EXPECT_EQ(storedRunningSession(), nullptr);
    ASSERT_TRUE(fs::exists(keptFile()));
    EXPECT_NE(logText().find("Keep session " + atStart + " until its history row is written"),
              std::string::npos);
    EXPECT_FALSE(recorded(atStart));
    mendHistory();
    makeRunner().start();
    ASSERT_TRUE(eventually([&] { return recorded(atStart); }));
    runner.reset();
    EXPECT_FALSE(fs::exists(keptFile()));

    // Taken up by the next synchronisation pass, which then sends it to the web API too; a second
    // session kept meanwhile stays in the file with the first until both are written.
    breakHistory();
    const std::string first = runShortSession();
    const std::string second = runShortSession();
    auto sync = synchronizer();
    sync->sync();
    EXPECT_TRUE(fs::exists(keptFile()));
    mendHistory();
    standin->clearRequests();
    sync->sync();
    EXPECT_TRUE(recorded(first));
    EXPECT_TRUE(recorded(second));
    EXPECT_FALSE(fs::exists(keptFile()));
    std::size_t uploads = 0;
    for (const auto& request : standin->requests())
        if (request.method == "POST" && request.path == "/sessions")
            ++uploads;
    EXPECT_EQ(uploads, 2u);
}

} // namespace
