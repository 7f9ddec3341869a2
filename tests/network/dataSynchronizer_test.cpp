#include "StandinHarness.h"

#include "blocklists/BlocklistManager.h"
#include "network/DataSynchronizer.h"
#include "network/ServerRequest.h"
#include "platform/DateFormats.h"
#include "records/Auth0Error.h"
#include "records/SessionHistory.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace calmora;
using platform::TimePoint;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One machine: its own base folder. Stores and passes run with the environment pointing at it.
class Device {
public:
    explicit Device(std::string userId) : m_userId(std::move(userId))
    {
        run([&] { fs::create_directories(*User::userFolderFor(m_userId)); });
    }

    void run(const std::function<void()>& action) const
    {
        test::ScopedEnv home("HOME", m_root.str());
        test::ScopedEnv data("XDG_DATA_HOME", (m_root.path() / "data").string());
        action();
    }
    fs::path base() const { return m_root.path() / "data" / "Calmora"; }
    std::string folder() const
    {
        std::string folder;
        run([&] { folder = *User::userFolderFor(m_userId); });
        return folder;
    }

    std::unique_ptr<SessionHistory> history() const
    {
        std::unique_ptr<SessionHistory> store;
        run([&] { store = std::make_unique<SessionHistory>(m_userId, false); });
        return store;
    }
    std::unique_ptr<SessionScheduleManager> schedules() const
    {
        std::unique_ptr<SessionScheduleManager> store;
        run([&] { store = std::make_unique<SessionScheduleManager>(m_userId, false); });
        return store;
    }
    std::unique_ptr<BlocklistManager> blocklists() const
    {
        std::unique_ptr<BlocklistManager> store;
        run([&] { store = std::make_unique<BlocklistManager>(folder(), false); });
        return store;
    }

    const std::string& userId() const { return m_userId; }

private:
    test::TempDir m_root;
    std::string m_userId;
};

struct RecordingNotifier : SyncNotifier {
    int sessions = 0, schedules = 0, blocklists = 0;
    std::function<void()> onSessions;
    void notifySessionHistoryChanged() override
    {
        ++sessions;
        if (onSessions)
            onSessions();
    }
    void notifyScheduleChanged() override { ++schedules; }
    void notifyBlocklistChanged() override { ++blocklists; }
};

SessionHistoryItem makeItem(const std::string& id, TimePoint start)
{
    SessionHistoryItem item;
    item.mode = "Work";
    item.startTime = start;
    item.endTime = start + 25min;
    item.sessionId = id;
    item.actualStartTime = start;
    item.actualEndTime = start + 25min;
    return item;
}

Blocklist makeBlocklist(const std::string& uuid, const std::string& name, TimePoint updated)
{
    Blocklist blocklist(uuid, name);
    blocklist.customWebsites = {name + ".example.com"};
    blocklist.updateTime = updated;
    return blocklist;
}

// Schedules are named by uuids: the web client refuses other text in an address.
const std::string kSharedSchedule = "5c1d0a3e-0000-4000-8000-000000000001";
const std::string kOldThere = "5c1d0a3e-0000-4000-8000-000000000002";
const std::string kNewerThere = "5c1d0a3e-0000-4000-8000-000000000003";
const std::string kNeverThere = "5c1d0a3e-0000-4000-8000-000000000004";
const std::string kGone = "5c1d0a3e-0000-4000-8000-000000000005";
const std::string kNewOne = "5c1d0a3e-0000-4000-8000-000000000006";

SessionSchedule makeSchedule(const std::string& uuid, const std::string& mode, TimePoint updated)
{
    const TimePoint start = std::chrono::floor<std::chrono::seconds>(updated) + 24h;
    SessionSchedule schedule(start, start + 1h, mode, false, std::nullopt, uuid);
    schedule.updateTime = updated;
    return schedule;
}

std::vector<std::string> sessionIds(const std::vector<SessionHistoryItem>& items)
{
    std::vector<std::string> ids;
    for (const auto& item : items)
        ids.push_back(item.sessionId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

class SyncTest : public ::testing::Test {
protected:
    SyncTest()
    {
        standin.writeServiceJson(settingsFolder.path());
        server = std::make_unique<ServerRequest>(
            ServiceSettings::load(std::nullopt, settingsFolder.path() / "service.json"));
        userId = standin->createUser("ada@example.com", "Secret-123");
        token = standin->issueTokens(userId).accessToken;
        deviceA = std::make_unique<Device>(userId);
        deviceB = std::make_unique<Device>(userId);
    }

    // A synchroniser for `device`, driven by the test: no thread, time from `clock`; it talks to the
    // stand-in unless given another web API.
    std::unique_ptr<DataSynchronizer> synchronizer(const Device& device, ServerRequest* web = nullptr)
    {
        DataSynchronizer::Environment environment;
        environment.now = [this] {
            return clock.now();
        };
        environment.sleep = [this](std::chrono::milliseconds pause) {
            clock.advance(pause);
        };
        environment.waitForRequest = [this](std::optional<TimePoint> until) {
            waits.push_back(until);
            if (until && *until > clock.now())
                clock.set(*until);
        };
        environment.currentUser = [this, &device](bool reload) {
            userReads.push_back(reload);
            return currentUser ? currentUser()
                               : DataSynchronizer::UserSnapshot{device.userId(), device.folder(), token};
        };
        environment.log = [this](const std::string& line) {
            logLines.push_back(line);
        };
        environment.server = web ? web : server.get();
        auto result = std::make_unique<DataSynchronizer>(std::move(environment), false);
        result->setNotifier(notifier);
        return result;
    }

    // A synchroniser on a thread of its own and the system's clock, as the program runs it, with nobody
    // signed in; `passes` counts the passes it starts and must outlive it.
    // The passes a synchronizer on a thread of its own made, and when each began.
    struct Passes {
        std::atomic<int> count{0};
        std::mutex mutex;
        std::vector<TimePoint> began;
    };
    std::unique_ptr<DataSynchronizer> threadedSynchronizer(Passes& passes)
    {
        DataSynchronizer::Environment environment;
        environment.now = [] {
            return std::chrono::system_clock::now();
        };
        environment.currentUser = [&passes](bool) {
            {
                std::lock_guard lock(passes.mutex);
                passes.began.push_back(std::chrono::system_clock::now());
            }
            ++passes.count;
            return DataSynchronizer::UserSnapshot{};
        };
        environment.log = [](const std::string&) {
        };
        environment.server = server.get();
        return std::make_unique<DataSynchronizer>(std::move(environment), true);
    }

    void sync(const Device& device, DataSynchronizer& synchronizer)
    {
        logLines.clear();
        device.run([&] { synchronizer.sync(); });
    }

    bool logged(const std::string& line) const
    {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
    std::vector<std::string> loggedStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const auto& line : logLines)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }
    std::vector<standin::RecordedRequest> webRequests(const std::string& method,
                                                      const std::string& pathPrefix)
    {
        std::vector<standin::RecordedRequest> matching;
        for (const auto& request : standin->requests())
            if (request.service == "web" && request.method == method &&
                request.path.rfind(pathPrefix, 0) == 0)
                matching.push_back(request);
        return matching;
    }

    std::optional<SessionSchedule> remoteSchedule(const std::string& uuid)
    {
        for (auto& schedule : server->fetchSchedules(token, std::nullopt))
            if (schedule.uuid == uuid)
                return schedule;
        return std::nullopt;
    }
    BlocklistPtr remoteBlocklist(const std::string& uuid)
    {
        for (auto& blocklist : server->fetchBlocklists(token, std::nullopt))
            if (blocklist->uuid == uuid)
                return blocklist;
        return nullptr;
    }

    test::TempDir settingsFolder;
    standin::StandinHarness standin;
    std::unique_ptr<ServerRequest> server;
    std::string userId;
    std::string token;
    std::unique_ptr<Device> deviceA;
    std::unique_ptr<Device> deviceB;
    // Runs on real time (floored to a second) because the stand-in stamps its changes with real time.
    platform::ManualClock clock{std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
    std::function<DataSynchronizer::UserSnapshot()> currentUser;
    std::vector<std::optional<TimePoint>> waits;
    std::vector<bool> userReads;
    std::vector<std::string> logLines;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
};

} // namespace

TEST_F(SyncTest, FirstPassUploadsLocalRowsAndDownloadsRemoteOnes)
{
    const TimePoint t = clock.now();
    server->uploadSession(makeItem("remote-session", t - 2h), token);
    server->createSchedule(token, makeSchedule("remote-schedule", "Read", t - 1h));
    server->uploadBlocklist(token, makeBlocklist("remote-list", "News", t - 1h));

    deviceA->history()->insert(makeItem("local-session", t - 3h));
    deviceA->schedules()->insert(makeSchedule("local-schedule", "Write", t - 1h));
    // Saved by the editor at a fraction of a second.
    deviceA->blocklists()->addBlocklist(makeBlocklist("local-list", "Games", t - 1h + 300ms));
    deviceA->blocklists()->addBlocklist(
        makeBlocklist(BlocklistManager::kExceptionListUuid, "Exception List", t));

    auto synchronizerA = synchronizer(*deviceA);
    synchronizerA->needsSync = true;
    sync(*deviceA, *synchronizerA);

    EXPECT_FALSE(synchronizerA->needsSync);
    EXPECT_FALSE(synchronizerA->isSyncing);
    EXPECT_EQ(synchronizerA->lastSyncTime.load(), clock.now() + 10s);
    const auto local = deviceA->history()->query(std::nullopt, std::nullopt);
    EXPECT_EQ(sessionIds(local), (std::vector<std::string>{"local-session", "remote-session"}));
    EXPECT_TRUE(std::all_of(local.begin(), local.end(), [](auto& item) { return item.synced; }));
    EXPECT_EQ(sessionIds(server->fetchSessions(token, std::nullopt, 100, std::nullopt)),
              (std::vector<std::string>{"local-session", "remote-session"}));
    EXPECT_EQ(deviceA->schedules()->findSchedule("remote-schedule")->mode, "Read");
    EXPECT_EQ(remoteSchedule("local-schedule")->mode, "Write");
    ASSERT_TRUE(deviceA->blocklists()->getBlocklist("remote-list", false));
    EXPECT_EQ(deviceA->blocklists()->getBlocklist("remote-list", false)->customWebsites,
              std::vector<std::string>{"News.example.com"});
    ASSERT_TRUE(remoteBlocklist("local-list"));
    EXPECT_FALSE(remoteBlocklist(BlocklistManager::kExceptionListUuid));

    EXPECT_EQ(synchronizerA->numUploadedItems, 1);
    EXPECT_EQ(synchronizerA->numDownloadedItems, 1);
    EXPECT_EQ(synchronizerA->numUploadedSchedules, 1);
    EXPECT_EQ(synchronizerA->numDownloadedSchedules, 1);
    EXPECT_EQ(synchronizerA->numUploadedBlocklists, 1);
    EXPECT_EQ(synchronizerA->numDownloadedBlocklists, 1);
    EXPECT_EQ(std::make_tuple(notifier->sessions, notifier->schedules, notifier->blocklists),
              std::make_tuple(1, 1, 1));
    for (const char* line :
         {"new schedule remote-schedule", "upload new schedule local-schedule", "new blocklist remote-list",
          "upload new blocklist local-list", "Sync sessions. upload 1, download 1",
          "Sync schedules. upload 1, download 1", "Sync blocklists. upload 1, download 1"})
        EXPECT_TRUE(logged(line)) << line;

    // Everything is now the same on both sides: the next pass writes, sends and says nothing, and the
    // blocklist saved at a fraction of a second is not sent again.
    standin->clearRequests();
    clock.advance(1min);
    sync(*deviceA, *synchronizerA);
    EXPECT_TRUE(webRequests("POST", "/").empty());
    EXPECT_TRUE(webRequests("DELETE", "/").empty());
    EXPECT_TRUE(loggedStartingWith("Sync ").empty());
    EXPECT_EQ(std::make_tuple(notifier->sessions, notifier->schedules, notifier->blocklists),
              std::make_tuple(1, 1, 1));
}

TEST_F(SyncTest, TwoDevicesConvergeAndTheNewestEditWins)
{
    const TimePoint t = clock.now();
    deviceA->history()->insert(makeItem("a-session", t - 1h));
    deviceA->schedules()->insert(makeSchedule(kSharedSchedule, "From A", t - 1h));
    deviceA->blocklists()->addBlocklist(makeBlocklist("shared-list", "FromA", t - 1h));
    auto synchronizerA = synchronizer(*deviceA);
    auto synchronizerB = synchronizer(*deviceB);
    sync(*deviceA, *synchronizerA);
    sync(*deviceB, *synchronizerB);

    EXPECT_EQ(sessionIds(deviceB->history()->query(std::nullopt, std::nullopt)),
              std::vector<std::string>{"a-session"});
    EXPECT_EQ(deviceB->schedules()->findSchedule(kSharedSchedule)->mode, "From A");
    EXPECT_EQ(deviceB->blocklists()->getBlocklist("shared-list", false)->name, "FromA");

    // Both edit the same schedule and blocklist; B's edits are the newer ones.
    auto editSchedule = [](const Device& device, const std::string& mode, TimePoint when) {
        auto schedule = *device.schedules()->findSchedule(kSharedSchedule);
        schedule.mode = mode;
        schedule.updateTime = when;
        device.schedules()->update(schedule);
    };
    auto editBlocklist = [](const Device& device, const std::string& name, TimePoint when) {
        device.blocklists()->saveBlocklist(makeBlocklist("shared-list", name, when));
    };
    editSchedule(*deviceA, "A edit", t + 10s);
    editBlocklist(*deviceA, "AEdit", t + 10s);
    editSchedule(*deviceB, "B edit", t + 20s);
    editBlocklist(*deviceB, "BEdit", t + 20s);

    clock.advance(1min);
    sync(*deviceA, *synchronizerA);
    EXPECT_TRUE(logged("upload updated schedule " + kSharedSchedule));
    EXPECT_TRUE(logged("upload updated blocklist shared-list"));
    sync(*deviceB, *synchronizerB);
    EXPECT_TRUE(logged("upload updated schedule " + kSharedSchedule));
    EXPECT_TRUE(logged("upload updated blocklist shared-list"));
    sync(*deviceA, *synchronizerA);
    EXPECT_TRUE(logged("update schedule " + kSharedSchedule));
    EXPECT_TRUE(logged("update blocklist shared-list"));

    for (const Device* device : {deviceA.get(), deviceB.get()}) {
        EXPECT_EQ(device->schedules()->findSchedule(kSharedSchedule)->mode, "B edit");
        EXPECT_EQ(device->blocklists()->getBlocklist("shared-list", false)->name, "BEdit");
    }
    EXPECT_EQ(remoteSchedule(kSharedSchedule)->mode, "B edit");
    EXPECT_EQ(remoteBlocklist("shared-list")->name, "BEdit");
}

TEST_F(SyncTest, LocalDeletionsReachTheWebApiOnlyWhenNewer)
{
    const TimePoint t = clock.now();
    // Deleted here after the web API's copy was written: deleted there, kept here marked.
    server->createSchedule(token, makeSchedule(kOldThere, "X", t - 1h));
    // Deleted here, but changed on the web API afterwards: the web API's fields win, the mark stays.
    server->createSchedule(token, makeSchedule(kNewerThere, "Theirs", t + 1h));
    auto store = deviceA->schedules();
    store->insert(makeSchedule(kOldThere, "X", t - 1h));
    store->insert(makeSchedule(kNewerThere, "Mine", t - 1h));
    store->insert(makeSchedule(kNeverThere, "Y", t - 1h));
    for (const std::string& id : {kOldThere, kNewerThere, kNeverThere})
        store->markDeleted(id);
    standin->clearRequests();

    auto synchronizerA = synchronizer(*deviceA);
    sync(*deviceA, *synchronizerA);

    EXPECT_FALSE(remoteSchedule(kOldThere));
    EXPECT_TRUE(logged("delete schedule " + kOldThere));
    EXPECT_EQ(synchronizerA->numDeletedSchedules, 1);
    EXPECT_EQ(webRequests("DELETE", "/schedules/").size(), 1u);
    EXPECT_TRUE(webRequests("POST", "/schedules").empty());
    const auto deleted = deviceA->schedules()->deletedSchedules();
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_EQ(deviceA->schedules()->findSchedule(kNewerThere)->mode, "Theirs");
    EXPECT_EQ(synchronizerA->numDownloadedSchedules, 1);

    // Nothing more to do in later passes.
    standin->clearRequests();
    sync(*deviceA, *synchronizerA);
    EXPECT_TRUE(webRequests("DELETE", "/").empty());
    EXPECT_TRUE(webRequests("POST", "/").empty());
}

// A deletion on one device reaches the other, unless the other changed the schedule since; afterwards
// nothing is deleted or created again, pass after pass.
TEST_F(SyncTest, ADeletionOnOneDeviceIsNotUndoneByTheOther)
{
    // Schedules travel under uuids, which the web client checks before it builds an address.
    const std::string dropped = "0A1B2C3D-0000-4000-8000-00000000D001";
    const std::string keptByB = "0A1B2C3D-0000-4000-8000-00000000D002";
    const std::string bOnly = "0A1B2C3D-0000-4000-8000-00000000D003";
    const TimePoint t = clock.now();
    deviceA->schedules()->insert(makeSchedule(dropped, "X", t - 1h));
    deviceA->schedules()->insert(makeSchedule(keptByB, "Y", t - 1h));
    deviceB->schedules()->insert(makeSchedule(bOnly, "Z", t - 1h)); // never uploaded before
    auto synchronizerA = synchronizer(*deviceA);
    auto synchronizerB = synchronizer(*deviceB);

    // Pass 1: A uploads both, B receives them and uploads its own.
    sync(*deviceA, *synchronizerA);
    sync(*deviceB, *synchronizerB);
    ASSERT_TRUE(deviceB->schedules()->findSchedule(dropped));
    ASSERT_TRUE(remoteSchedule(bOnly));

    // A deletes both; B edits one of them afterwards.
    clock.advance(1min);
    deviceA->run([&] {
        SessionScheduleManager store(deviceA->userId(), false, clock);
        store.markDeleted(dropped);
        store.markDeleted(keptByB);
    });
    auto edited = *deviceB->schedules()->findSchedule(keptByB);
    edited.mode = "Y edited";
    edited.updateTime = clock.now() + 30s;
    deviceB->schedules()->update(edited);

    // Pass 2: A deletes both on the web API; B deletes the unchanged one here and brings its edit back.
    clock.advance(1min);
    sync(*deviceA, *synchronizerA);
    EXPECT_EQ(synchronizerA->numDeletedSchedules, 2);
    const int noticesBefore = notifier->schedules;
    sync(*deviceB, *synchronizerB);
    EXPECT_TRUE(logged("schedule deleted elsewhere " + dropped));
    EXPECT_TRUE(logged("upload new schedule " + keptByB));
    EXPECT_EQ(synchronizerB->numUploadedSchedules, 1);
    EXPECT_EQ(notifier->schedules, noticesBefore + 1) << "the helper reloads its schedules";
    const auto activeOnB = deviceB->schedules()->activeSchedules();
    EXPECT_EQ(activeOnB.size(), 2u);
    EXPECT_FALSE(std::any_of(activeOnB.begin(), activeOnB.end(),
                             [&](const SessionSchedule& schedule) { return schedule.uuid == dropped; }));
    EXPECT_FALSE(remoteSchedule(dropped));
    EXPECT_EQ(remoteSchedule(keptByB)->mode, "Y edited");

    // Pass 3: both settle; nothing is sent either way any more. The later edit wins over the deletion
    // on A too (its row takes the edit and keeps its mark).
    clock.advance(1min);
    sync(*deviceA, *synchronizerA);
    EXPECT_EQ(deviceA->schedules()->findSchedule(keptByB)->mode, "Y edited");
    standin->clearRequests();
    for (int round = 0; round < 2; ++round) {
        clock.advance(1min);
        sync(*deviceA, *synchronizerA);
        sync(*deviceB, *synchronizerB);
    }
    EXPECT_TRUE(webRequests("POST", "/schedules").empty());
    EXPECT_TRUE(webRequests("DELETE", "/schedules").empty());
    EXPECT_FALSE(remoteSchedule(dropped));
    EXPECT_TRUE(fs::exists(fs::path(deviceB->folder()) / "webHeldSchedules.json"));
}

TEST_F(SyncTest, DownloadsOnlyWhatChangedSinceThePreviousPassStarted)
{
    auto synchronizerA = synchronizer(*deviceA);
    const TimePoint firstStart = clock.now();
    sync(*deviceA, *synchronizerA);
    auto sessionGets = webRequests("GET", "/sessions");
    ASSERT_EQ(sessionGets.size(), 1u);
    EXPECT_FALSE(sessionGets[0].header("If-Modified-Since"));

    // Another device uploads right after the pass, before the stamped lastSyncTime (end + 10 s).
    server->uploadSession(makeItem("from-b", clock.now() - 1h), token);
    standin->clearRequests();
    clock.advance(2s);
    sync(*deviceA, *synchronizerA);
    sessionGets = webRequests("GET", "/sessions");
    ASSERT_EQ(sessionGets.size(), 1u);
    EXPECT_EQ(sessionGets[0].header("If-Modified-Since"), platform::toHttpDate(firstStart));
    EXPECT_EQ(synchronizerA->numDownloadedItems, 1);

    // Nothing changed since: the web API answers 304 and nothing is stored or announced.
    standin->clearRequests();
    clock.set(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + 2s);
    const int notices = notifier->sessions;
    sync(*deviceA, *synchronizerA);
    ASSERT_EQ(webRequests("GET", "/sessions").size(), 1u);
    EXPECT_TRUE(webRequests("GET", "/sessions")[0].header("If-Modified-Since"));
    EXPECT_EQ(synchronizerA->numDownloadedItems, 0);
    EXPECT_EQ(notifier->sessions, notices);

    // Clearing lastSyncTime asks for the complete history again.
    standin->clearRequests();
    synchronizerA->lastSyncTime = std::nullopt;
    sync(*deviceA, *synchronizerA);
    EXPECT_FALSE(webRequests("GET", "/sessions")[0].header("If-Modified-Since"));
}

TEST_F(SyncTest, PagesThroughTheWholeHistory)
{
    const TimePoint t = clock.now();
    std::vector<TimePoint> starts;
    for (int i = 0; i < 250; ++i) {
        starts.push_back(t - std::chrono::hours(i + 1));
        server->uploadSession(makeItem("s" + std::to_string(i), starts.back()), token);
    }
    standin->clearRequests();
    auto synchronizerA = synchronizer(*deviceA);
    sync(*deviceA, *synchronizerA);

    // Each page after the first starts one second past the last start of the page before, so it
    // brings that last session again (skipped as stored).
    const auto seconds = [](TimePoint time) {
        return std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count() + 1);
    };
    std::vector<std::string> targets;
    for (const auto& request : webRequests("GET", "/sessions"))
        targets.push_back(request.target);
    EXPECT_EQ(targets,
              (std::vector<std::string>{"/sessions?page_size=100",
                                        "/sessions?before=" + seconds(starts[99]) + "&page_size=100",
                                        "/sessions?before=" + seconds(starts[198]) + "&page_size=100"}));
    EXPECT_EQ(synchronizerA->numDownloadedItems, 250);
    EXPECT_EQ(deviceA->history()->query(std::nullopt, std::nullopt).size(), 250u);
    EXPECT_EQ(notifier->sessions, 1);
    // Downloaded sessions are never sent back.
    EXPECT_TRUE(webRequests("POST", "/sessions").empty());
}

// Sessions that share their start second with the last session of a full page come with the next page.
TEST_F(SyncTest, SessionsSharingTheLastStartSecondOfAPageAreFetched)
{
    const TimePoint t = std::chrono::floor<std::chrono::seconds>(clock.now());
    for (int i = 0; i < 98; ++i)
        server->uploadSession(makeItem("newer" + std::to_string(i), t - std::chrono::minutes(i + 1)), token);
    // Four sessions in one second, the page boundary falling between them; then older ones.
    for (int i = 0; i < 4; ++i)
        server->uploadSession(
            makeItem("tie" + std::to_string(i), t - 3h + std::chrono::milliseconds(100 * i)), token);
    for (int i = 0; i < 5; ++i)
        server->uploadSession(makeItem("older" + std::to_string(i), t - 4h - std::chrono::minutes(i)), token);
    deviceA->history()->insert(
        makeItem("tie3", t - 3h + 300ms)); // already here: neither stored again nor counted

    auto synchronizerA = synchronizer(*deviceA);
    synchronizerA->syncSchedules = false;
    synchronizerA->syncBlocklists = false;
    sync(*deviceA, *synchronizerA);
    EXPECT_EQ(deviceA->history()->query(std::nullopt, std::nullopt).size(), 107u);
    EXPECT_EQ(synchronizerA->numDownloadedItems, 106);
    EXPECT_EQ(webRequests("GET", "/sessions").size(), 2u);
}

// A web API that ignores the cursor and answers the same full page again and again.
namespace {
class SamePageServer : public ServerRequest {
public:
    using ServerRequest::ServerRequest;
    int pagesServed = 0;
    std::vector<SessionHistoryItem> fetchSessions(const std::string&, std::optional<TimePoint>,
                                                  std::int64_t pageSize, std::optional<TimePoint>) override
    {
        ++pagesServed;
        std::vector<SessionHistoryItem> page;
        for (int i = 0; i < pageSize; ++i)
            page.push_back(makeItem("same" + std::to_string(i), TimePoint{} + std::chrono::hours(1000 - i)));
        return page;
    }
};
} // namespace

TEST_F(SyncTest, StopsPagingWhenTheCursorDoesNotMoveBack)
{
    SamePageServer repeating(ServiceSettings::load(std::nullopt, settingsFolder.path() / "service.json"));
    auto looping = synchronizer(*deviceA, &repeating);
    looping->syncSchedules = false;
    looping->syncBlocklists = false;
    sync(*deviceA, *looping);
    EXPECT_EQ(repeating.pagesServed, 2);
    EXPECT_EQ(looping->numDownloadedItems, 100);
}

TEST_F(SyncTest, APassKeepsToTheUserItStartedWith)
{
    const TimePoint t = clock.now();
    server->uploadSession(makeItem("remote-session", t - 2h), token);
    server->createSchedule(token, makeSchedule("remote-schedule", "Read", t - 1h));
    server->uploadBlocklist(token, makeBlocklist("remote-list", "News", t - 1h));

    // Someone else signs in on this machine while the pass is in its session phase.
    const std::string otherId = "auth0|someone-else";
    Device otherUser(otherId);
    DataSynchronizer::UserSnapshot signedIn{userId, deviceA->folder(), token};
    currentUser = [&] {
        return signedIn;
    };
    notifier->onSessions = [&] {
        signedIn = {otherId, deviceA->folder() + "-other", std::string("other-token")};
    };

    auto synchronizerA = synchronizer(*deviceA);
    sync(*deviceA, *synchronizerA);

    EXPECT_EQ(userReads.size(), 1u);
    EXPECT_TRUE(deviceA->schedules()->findSchedule("remote-schedule"));
    EXPECT_TRUE(deviceA->blocklists()->getBlocklist("remote-list", false));
    for (const auto& request : standin->requests())
        EXPECT_NE(request.header("Authorization"), std::optional<std::string>("other-token"));
    EXPECT_FALSE(fs::exists(deviceA->folder() + "-other"));
}

TEST_F(SyncTest, LoopAsksForPassesOnRequestAndHourly)
{
    // Nobody signed in: a requested pass clears the request, sends and logs nothing.
    currentUser = [] {
        return DataSynchronizer::UserSnapshot{};
    };
    auto synchronizerA = synchronizer(*deviceA);
    const auto passes = [&] {
        return userReads.size();
    };

    const TimePoint start = clock.now();
    for (int i = 0; i < 5; ++i)
        synchronizerA->runLoopIteration();
    EXPECT_EQ(passes(), 0u) << "without lastSyncTime no pass starts by itself";
    EXPECT_EQ(waits, std::vector<std::optional<TimePoint>>(5, std::nullopt))
        << "each turn waits for a request, with no end";

    synchronizerA->needsSync = true;
    synchronizerA->runLoopIteration();
    EXPECT_EQ(clock.now() - start, 1s) << "a pass is followed by a pause of one second";
    EXPECT_EQ(passes(), 1u);
    EXPECT_FALSE(synchronizerA->needsSync);
    EXPECT_FALSE(synchronizerA->lastSyncTime.load());
    EXPECT_TRUE(logLines.empty());
    EXPECT_TRUE(standin->requests().empty());

    // An hour after the last pass the loop asks for one, and runs it on its next turn.
    synchronizerA->lastSyncTime = clock.now() - 3599s;
    waits.clear();
    synchronizerA->runLoopIteration(); // the wait takes the age to 3600 s
    EXPECT_EQ(waits, std::vector<std::optional<TimePoint>>{clock.now()});
    EXPECT_EQ(*synchronizerA->lastSyncTime.load() + 3600s, clock.now());
    EXPECT_TRUE(synchronizerA->needsSync);
    EXPECT_EQ(passes(), 1u);
    synchronizerA->runLoopIteration();
    EXPECT_EQ(passes(), 2u);

    // A request made during a pass leads to exactly one more pass.
    currentUser = [&] {
        if (passes() == 3)
            synchronizerA->needsSync = true;
        return DataSynchronizer::UserSnapshot{};
    };
    synchronizerA->lastSyncTime = std::nullopt;
    synchronizerA->needsSync = true;
    for (int i = 0; i < 4; ++i)
        synchronizerA->runLoopIteration();
    EXPECT_EQ(passes(), 4u);

    // Signed in without a token: each requested pass logs once and stops.
    currentUser = [&] {
        return DataSynchronizer::UserSnapshot{userId, deviceA->folder(), std::nullopt};
    };
    synchronizerA->needsSync = true;
    synchronizerA->runLoopIteration();
    EXPECT_EQ(logLines, std::vector<std::string>{"Failed to get accessToken"});
    EXPECT_FALSE(synchronizerA->lastSyncTime.load());
    EXPECT_TRUE(standin->requests().empty());
}

TEST_F(SyncTest, APassThatThrowsIsLoggedAndTheLoopAsksAgainLater)
{
    bool fail = true;
    currentUser = [&]() -> DataSynchronizer::UserSnapshot {
        if (fail)
            throw std::runtime_error("unable to open database file");
        return {};
    };
    auto synchronizerA = synchronizer(*deviceA);
    synchronizerA->needsSync = true;
    synchronizerA->runLoopIteration();
    EXPECT_EQ(logLines, std::vector<std::string>{"Sync pass failed: unable to open database file"});
    EXPECT_FALSE(synchronizerA->isSyncing);

    fail = false;
    synchronizerA->needsSync = true;
    synchronizerA->runLoopIteration();
    EXPECT_EQ(userReads.size(), 2u);
}

TEST_F(SyncTest, AThreadedLoopServesARequestAndStopsOnQuit)
{
    Passes passes;
    const auto running = threadedSynchronizer(passes);
    running->needsSync = true;
    EXPECT_TRUE(test::eventually([&] { return passes.count > 0; }));
    running->quit();
    EXPECT_EQ(passes.count, 1);
}

TEST_F(SyncTest, AThreadedLoopSleepsUntilARequestOrTheEndOfItsInterval)
{
    Passes passes;
    const auto running = threadedSynchronizer(passes);

    // Nothing due: its thread does not wake at all, once it has started and waits.
    ASSERT_TRUE(test::eventually([] {
        const auto threads = test::threadsNamed("sync");
        return threads.size() == 1 && test::threadWaits(threads.front());
    }));
    const auto before = test::threadWakeups(0, "sync");
    // A window is the measurement here: a thread that looks round on a timer wakes within it.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(test::threadWakeups(0, "sync"), before);
    EXPECT_EQ(passes.count, 0);

    // A request wakes it before the interval ends; then the end of the interval does (the pass stamps
    // nothing: nobody is signed in). Told apart by when each pass began, however late this thread looks.
    const auto due = std::chrono::system_clock::now() + 5s;
    running->lastSyncTime = due - 3600s;
    running->needsSync = true;
    EXPECT_TRUE(test::eventually([&] { return passes.count >= 2; }));
    running->quit();
    std::lock_guard lock(passes.mutex);
    ASSERT_GE(passes.began.size(), 2u);
    EXPECT_LT(passes.began[0], due) << "the request woke it";
    EXPECT_GE(passes.began[1], due) << "the end of the interval woke it";
}

TEST_F(SyncTest, AFailedPhaseEndsOnlyItselfAndThePassIsStillStamped)
{
    const TimePoint t = clock.now();
    deviceA->history()->insert(makeItem("one", t - 2h));
    deviceA->history()->insert(makeItem("two", t - 3h));
    deviceA->schedules()->insert(makeSchedule("mine", "X", t - 1h));
    deviceA->blocklists()->addBlocklist(makeBlocklist("list", "L", t - 1h));
    standin->scriptReply("GET", "/sessions", 500, R"({"message": "down"})");
    standin->scriptReply("GET", "/schedules", 503, R"({"message": "down"})");

    auto synchronizerA = synchronizer(*deviceA);
    sync(*deviceA, *synchronizerA);

    // The failed download still lets the uploads run, and announces nothing.
    EXPECT_EQ(synchronizerA->numUploadedItems, 2);
    EXPECT_EQ(notifier->sessions, 0);
    // The failed schedule fetch sends nothing more for schedules; blocklists go on.
    EXPECT_TRUE(webRequests("POST", "/schedules").empty());
    EXPECT_TRUE(remoteBlocklist("list"));
    EXPECT_EQ(synchronizerA->lastSyncTime.load(), clock.now() + 10s);
    EXPECT_EQ(loggedStartingWith("Sync "),
              (std::vector<std::string>{"Sync sessions. upload 2, download 0",
                                        "Sync blocklists. upload 1, download 0"}));
}

TEST_F(SyncTest, ARefusedSessionStaysUnsyncedAndIsSentAgain)
{
    const TimePoint t = clock.now();
    deviceA->history()->insert(makeItem("refused", t - 1h)); // newest: sent first, and refused
    deviceA->history()->insert(makeItem("accepted", t - 2h));
    standin->scriptReply("POST", "/sessions", 500, R"({"message": "busy"})");

    auto synchronizerA = synchronizer(*deviceA);
    sync(*deviceA, *synchronizerA);
    EXPECT_EQ(synchronizerA->numUploadedItems, 1);
    std::map<std::string, bool> synced;
    for (const auto& item : deviceA->history()->query(std::nullopt, std::nullopt))
        synced[item.sessionId] = item.synced;
    EXPECT_EQ(synced, (std::map<std::string, bool>{{"accepted", true}, {"refused", false}}));

    standin->clearRequests();
    sync(*deviceA, *synchronizerA);
    const auto posts = webRequests("POST", "/sessions");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find("refused"), std::string::npos);
    EXPECT_EQ(synchronizerA->numUploadedItems, 1);
}

// A web API that takes a number of uploads and then refuses the token.
namespace {
class RefusingAfterServer : public ServerRequest {
public:
    RefusingAfterServer(const ServiceSettings& settings, int accepted)
        : ServerRequest(settings), m_left(accepted)
    {
    }
    bool uploadSession(const SessionHistoryItem& item, const std::string& token) override
    {
        if (m_left-- <= 0)
            throw Auth0Error::httpError(401);
        return ServerRequest::uploadSession(item, token);
    }

private:
    int m_left;
};
} // namespace

// The synced marks are written in batches, yet a pass cut off part-way keeps the mark of every session
// whose upload went through, and only those.
TEST_F(SyncTest, APassCutOffPartWayKeepsTheMarksOfWhatWasSent)
{
    const TimePoint t = clock.now();
    {
        auto history = deviceA->history();
        for (int i = 0; i < 130; ++i)
            history->insert(makeItem("s" + std::to_string(i), t - std::chrono::minutes(i + 1)));
    }
    RefusingAfterServer refusing(ServiceSettings::load(std::nullopt, settingsFolder.path() / "service.json"),
                                 120);
    auto cutOff = synchronizer(*deviceA, &refusing);
    cutOff->syncSchedules = false;
    cutOff->syncBlocklists = false;
    sync(*deviceA, *cutOff);

    EXPECT_EQ(cutOff->numUploadedItems, 120);
    const auto unsynced = deviceA->history()->unsyncedItems();
    ASSERT_EQ(unsynced.size(), 10u);
    EXPECT_EQ(unsynced.front().sessionId, "s120"); // the oldest ten, never sent
    EXPECT_EQ(webRequests("POST", "/sessions").size(), 120u);
}

TEST_F(SyncTest, FailedSendsEndTheirPhaseAtOnce)
{
    const TimePoint t = clock.now();
    server->createSchedule(token, makeSchedule(kGone, "X", t - 1h));
    auto store = deviceA->schedules();
    store->insert(makeSchedule(kGone, "X", t - 1h));
    store->markDeleted(kGone);
    store->insert(makeSchedule(kNewOne, "Y", t - 1h));
    for (const char* uuid : {"first", "second", "third"})
        deviceA->blocklists()->addBlocklist(makeBlocklist(uuid, uuid, t - 1h));
    standin->clearRequests();
    standin->scriptReply("DELETE", "/schedules/" + kGone, 500, R"({"message": "no"})");
    standin->scriptReply("POST", "/blocklists", 500, R"({"message": "no"})");

    auto synchronizerA = synchronizer(*deviceA);
    sync(*deviceA, *synchronizerA);

    // The failing delete stops the phase before any upload.
    EXPECT_TRUE(webRequests("POST", "/schedules").empty());
    EXPECT_EQ(synchronizerA->numDeletedSchedules, 0);
    // The first failing blocklist upload stops the other two.
    EXPECT_EQ(webRequests("POST", "/blocklists").size(), 1u);
    EXPECT_EQ(loggedStartingWith("syncBlocklist failed: ").size(), 1u);
    EXPECT_EQ(synchronizerA->numUploadedBlocklists, 0);

    // Everything left over goes out on the next pass.
    sync(*deviceA, *synchronizerA);
    EXPECT_FALSE(remoteSchedule(kGone));
    EXPECT_TRUE(remoteSchedule(kNewOne));
    EXPECT_EQ(synchronizerA->numUploadedBlocklists, 3);
}

TEST_F(SyncTest, ABlocklistThatCannotBeReadIsNamedWithWhyInTheFailureLine)
{
    // A body that is JSON but no blocklist (as the stand-in once took from anyone).
    standin->scriptReply(
        "GET", "/blocklists", 200,
        R"({"blocklists": [{"uuid": "2C3D4E5F-0000-4000-8000-000000000001", "name": "Social",)"
        R"( "updateTime": "2024-03-09T18:00:00Z", "body": "e30="}]})");
    auto synchronizerA = synchronizer(*deviceA);
    sync(*deviceA, *synchronizerA);
    EXPECT_EQ(
        loggedStartingWith("syncBlocklist failed: "),
        std::vector<std::string>{"syncBlocklist failed: Invalid response: blocklist "
                                 "2C3D4E5F-0000-4000-8000-000000000001: its body has no text \"name\""});
}

TEST_F(SyncTest, ARefusedTokenEndsThePassAndTheUserIsReadAgain)
{
    deviceA->history()->insert(makeItem("one", clock.now() - 2h));
    standin->revokeAccessTokens();
    standin->clearRequests();

    auto synchronizerA = synchronizer(*deviceA);
    sync(*deviceA, *synchronizerA);

    EXPECT_EQ(standin->requests().size(), 1u) << "nothing is sent after the first refusal";
    EXPECT_EQ(loggedStartingWith("Sync stopped").size(), 1u);
    EXPECT_EQ(synchronizerA->lastSyncTime.load(), clock.now() + 10s);
    EXPECT_FALSE(deviceA->history()->query(std::nullopt, std::nullopt)[0].synced);

    token = standin->issueTokens(userId).accessToken;
    sync(*deviceA, *synchronizerA);
    EXPECT_EQ(userReads, (std::vector<bool>{false, true}));
    EXPECT_EQ(synchronizerA->numUploadedItems, 1);
}

TEST_F(SyncTest, UnreadableRowsAreLeftOutOfThePass)
{
    const TimePoint t = clock.now();
    server->uploadBlocklist(token, makeBlocklist("broken", "Theirs", t - 1h));
    server->createSchedule(token, makeSchedule("broken-schedule", "Theirs", t - 1h));
    // A built-in entry with the same uuid must not replace the unreadable row either.
    test::writeFile(deviceA->base() / "blocklists.json",
                    R"({"version": 1, "blocklists": [{"uuid": "broken", "name": "Builtin"}]})");
    auto blocklists = deviceA->blocklists();
    blocklists->addBlocklist(makeBlocklist("broken", "Mine", t));
    SQLite::Database(blocklists->path(), SQLite::OPEN_READWRITE)
        .exec(R"(UPDATE "blocklists" SET "body" = '%%%')");
    auto schedules = deviceA->schedules();
    schedules->insert(makeSchedule("broken-schedule", "Mine", t));
    schedules->db()->exec(R"(UPDATE "schedules" SET "startTime" = 'never')");
    standin->clearRequests();

    auto synchronizerA = synchronizer(*deviceA);
    sync(*deviceA, *synchronizerA);

    EXPECT_TRUE(webRequests("POST", "/").empty());
    EXPECT_EQ(remoteBlocklist("broken")->name, "Theirs");
    EXPECT_EQ(synchronizerA->numDownloadedBlocklists, 0);
    EXPECT_EQ(synchronizerA->numDownloadedSchedules, 0);
    EXPECT_EQ(notifier->blocklists + notifier->schedules, 0);
}
