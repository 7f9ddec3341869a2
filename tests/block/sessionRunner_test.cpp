// The session runner's passes, driven with a hand-moved clock: what each pass applies, in which order,
// and what reaches the history, the settings file and the main program.
#include "AppNoticeRecorder.h"
#include "BlockEngineFakes.h"
#include "DescriptorsUsedUp.h"

#include "block/RequestedSessionFile.h"
#include "block/SystemProxyControl.h"
#include "blocklists/BlocklistManager.h"
#include "helperlink/ConsoleHelperDelegate.h"
#include "helperlink/LinkServiceNames.h"
#include "platform/FakeSystemProxySettings.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/LocalCalendar.h"
#include "platform/UnixSocketListener.h"
#include "platform/WindowControl.h"
#include "records/SessionHistory.h"
#include "records/SessionScheduleManager.h"
#include "support/Eventually.h"
#include "support/ServiceSocket.h"
#include "support/ThreadWakeups.h"

#include <nlohmann/json.hpp>

#include <poll.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

using namespace calmora;
using namespace calmora::test;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

class SessionRunnerTest : public BlockEngineTest {
protected:
    // A new runner over what the last one left on disk, as after the helper was killed and started again.
    BlockExecutorContainer& restart()
    {
        runner.reset();
        Configuration::setShared(nullptr);
        auto& restarted = makeRunner();
        restarted.restoreRequestedSession();
        return restarted;
    }
    // A runner whose notices take their default way, through the helper's delegate.
    BlockExecutorContainer& makeRunnerTellingTheMainProgram()
    {
        BlockExecutorContainer::Environment environment;
        environment.executor = executorEnvironment();
        environment.sleep = [](std::optional<platform::TimePoint>) {
        };
        environment.requestSync = [](bool) {
        };
        runner = std::make_unique<BlockExecutorContainer>(std::move(environment));
        return *runner;
    }
    // The sessionId of the request kept on disk, empty when none is.
    std::string keptRequestId()
    {
        const auto path = requestedSessionPath();
        if (!fs::exists(path))
            return {};
        const auto kept = BlockSession::fromJson(readFile(path));
        return kept ? kept->sessionId : "<undecodable>";
    }
};

bool contains(const std::vector<std::string>& events, const std::string& event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

TEST_F(SessionRunnerTest, RequestedSessionStopsTheRunningOneAfterOneMoreTickAndStartsInTheSamePass)
{
    auto& runner = makeRunner();
    const auto start = clock.now();
    auto first = session("Work", start, 120s);
    runner.acceptSession(first);
    runner.runPass();
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"website blocker Work", "session stored", "sessionStarted"}));
    ASSERT_NE(storedRunningSession(), nullptr);
    EXPECT_EQ(storedRunningSession()->sessionId, first->sessionId);

    clock.advance(50s);
    auto second = session("Reading", clock.now(), 60s);
    runner.acceptSession(second);
    runner.runPass();
    // One more tick of the first, its stop, then the second in the same pass.
    // "Reading" names no blocklist: no website blocker for it.
    EXPECT_EQ(events.take(), (std::vector<std::string>{"hide[]", "websites[]", "session ended", "sync",
                                                       "sessionEnded 50", "sessionStarted"}));
    EXPECT_NE(logText().find("A session ends earlier with 50 seconds, expect 120 seconds"),
              std::string::npos);
    const auto rows = history("auth0|ada");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sessionId, first->sessionId);
    EXPECT_EQ(rows[0].actualEndTime, start + 50s);
    EXPECT_EQ(storedRunningSession()->sessionId, second->sessionId);
}

TEST_F(SessionRunnerTest, DueSessionStopsAndAOneOffScheduleStartsOnTimeOnceAndIsMarkedDeleted)
{
    auto& runner = makeRunner();
    const auto start = clock.now();
    SessionScheduleManager(std::string("auth0|ada"), false)
        .insert(SessionSchedule(start + 120s, start + 180s, "Study", false, std::nullopt, "one-off"));
    runner.acceptSession(session("Work", start, 120s));
    runner.requestScheduleReload();
    runner.runPass();
    ASSERT_EQ(runner.schedules().size(), 1u);
    events.take();

    clock.set(start + 119s);
    runner.runPass();
    EXPECT_FALSE(contains(events.take(), "sessionStarted"));

    clock.set(start + 120s);
    runner.runPass();
    const auto passEvents = events.take();
    EXPECT_TRUE(contains(passEvents, "sessionEnded 120"));
    EXPECT_TRUE(contains(passEvents, "sessionStarted"));
    EXPECT_NE(logText().find("A session of 120 ends completely"), std::string::npos);
    ASSERT_NE(runner.executor(), nullptr);
    EXPECT_EQ(runner.executor()->session->scheduleId, "one-off");
    EXPECT_TRUE(runner.schedules().empty());
    SessionScheduleManager store(std::string("auth0|ada"), true);
    EXPECT_TRUE(store.activeSchedules().empty());
    EXPECT_TRUE(store.findSchedule("one-off").has_value());

    // Stopped over the link while its window is still open: nothing starts again.
    clock.set(start + 130s);
    EXPECT_EQ(runner.stopCurrentSession(), SessionRunnerControl::ExecutorState::running);
    runner.runPass();
    runner.runPass();
    EXPECT_EQ(runner.executor(), nullptr);
    EXPECT_EQ(history("auth0|ada").size(), 2u);
}

TEST_F(SessionRunnerTest, APassThatThrowsIsLoggedAndTheRunnersThreadGoesOn)
{
    BlockExecutorContainer::Environment environment;
    environment.executor = executorEnvironment();
    std::atomic<int> pauses{0};
    environment.sleep = [&pauses](std::optional<platform::TimePoint>) {
        ++pauses;
        std::this_thread::sleep_for(1ms);
    };
    environment.notifySessionStarted = [] {
        throw std::runtime_error("database is locked");
    };
    environment.notifySessionEnded = [](std::int64_t) {
    };
    environment.requestSync = [](bool) {
    };
    runner = std::make_unique<BlockExecutorContainer>(std::move(environment));
    runner->acceptSession(session("Work", clock.now(), 600s));
    runner->start();
    EXPECT_TRUE(eventually(
        [&] { return logText().find("A session pass failed: database is locked") != std::string::npos; }));
    const int seen = pauses;
    EXPECT_TRUE(eventually([&] { return pauses > seen + 2; }));
    runner->stopAndJoin();
}

// The system clock, counting how often it is read (every pass reads it) and noting the runner's first
// read from a given time on: when it woke. The runner works at a lower priority, so on a crowded machine
// what it does after waking may take long; waking on time is what its sleep promises.
class CountingClock final : public platform::Clock {
public:
    platform::TimePoint now() const override
    {
        const auto time = std::chrono::system_clock::now();
        ++reads;
        std::array<char, 16> name{};
        pthread_getname_np(pthread_self(), name.data(), name.size());
        std::lock_guard lock(m_mutex);
        if (!m_firstRunnerRead && time >= m_watchedFrom && std::string_view(name.data()) == "BlockExecutorCo")
            m_firstRunnerRead = time;
        return time;
    }
    void watchFrom(platform::TimePoint from)
    {
        std::lock_guard lock(m_mutex);
        m_watchedFrom = from;
        m_firstRunnerRead.reset();
    }
    std::optional<platform::TimePoint> firstRunnerRead() const
    {
        std::lock_guard lock(m_mutex);
        return m_firstRunnerRead;
    }
    mutable std::atomic<int> reads{0};

private:
    mutable std::mutex m_mutex;
    platform::TimePoint m_watchedFrom = platform::TimePoint::max();
    mutable std::optional<platform::TimePoint> m_firstRunnerRead;
};

// How long thread `thread` of this process has run, and waited for a processor while it could run, so
// far: what a busy machine adds to its waking late, which it did not choose.
std::chrono::nanoseconds timeRunOrQueued(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    std::uint64_t ran = 0;
    std::uint64_t queued = 0;
    stat >> ran >> queued;
    return std::chrono::nanoseconds(ran + queued);
}

TEST_F(SessionRunnerTest, ASleepingRunnerStartsAScheduleOnTimeAndARequestWakesIt)
{
    CountingClock realTime;
    BlockExecutorContainer::Environment environment;
    environment.executor = executorEnvironment();
    environment.executor.clock = &realTime;
    environment.notifySessionStarted = [] {
    };
    environment.notifySessionEnded = [](std::int64_t) {
    };
    environment.requestSync = [](bool) {
    };
    // Asleep: it has made a pass and its thread is seen waiting, with no clock read meanwhile.
    const auto asleep = [&realTime] {
        return eventually([&realTime] {
            const int before = realTime.reads;
            const auto threads = test::threadsNamed("BlockExecutorCo");
            return before > 0 && threads.size() == 1 && test::threadWaits(threads.front()) &&
                   realTime.reads == before;
        });
    };
    runner = std::make_unique<BlockExecutorContainer>(std::move(environment));
    // The runner reads `realTime` until it is joined, also when an assertion ends the test early.
    struct JoinAtExit {
        BlockExecutorContainer& runner;
        ~JoinAtExit() { runner.stopAndJoin(); }
    } joinAtExit{*runner};
    runner->start();
    // Nothing scheduled: it sleeps with no end, and a schedule reload wakes it.
    ASSERT_TRUE(asleep());
    const auto due = std::chrono::system_clock::now() + 2000ms;
    SessionScheduleManager(std::string("auth0|ada"), false)
        .insert(SessionSchedule(due, due + 600s, "Work", false, std::nullopt, "soon"));
    const int readsBeforeReload = realTime.reads;
    runner->requestScheduleReload();
    ASSERT_TRUE(eventually([&] { return realTime.reads > readsBeforeReload; }));
    ASSERT_TRUE(asleep());

    // Asleep until the schedule is due: no pass meanwhile (the time until then is the measurement). A wait
    // on the wall clock may end a hair early (the runner then sleeps the rest): the session's start below
    // is what must not come before its time.
    const pid_t runnerThread = test::threadsNamed("BlockExecutorCo").front();
    realTime.watchFrom(std::chrono::system_clock::now());
    auto spentBefore = timeRunOrQueued(runnerThread);
    ASSERT_TRUE(eventually([&] { return runner->executor() != nullptr; }));
    const auto woke = realTime.firstRunnerRead();
    ASSERT_TRUE(woke.has_value());
    EXPECT_GE(*woke, due - 100ms) << "a pass before the schedule was due";
    // On time, but for what a busy machine kept it waiting for a processor.
    EXPECT_LT(*woke - due, 500ms + (timeRunOrQueued(runnerThread) - spentBefore));
    // The runner holds its executor before starting it, and the running session changes under the
    // settings' lock.
    std::optional<platform::TimePoint> started;
    ASSERT_TRUE(eventually([&] {
        Configuration::update(
            [&](Configuration&) { started = runner->executor()->session->actualStartTime; });
        return started.has_value();
    }));
    EXPECT_GE(*started, due);

    // Stopped, with nothing left to come: it sleeps until a request wakes it.
    runner->stopCurrentSession();
    ASSERT_TRUE(eventually([&] { return runner->executor() == nullptr; }));
    ASSERT_TRUE(asleep());
    const int readsWhileIdle = realTime.reads;
    // A window is the measurement: a runner that looks round on a timer would read the clock within it.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(realTime.reads, readsWhileIdle);
    // Timed from the wake-up: the request itself is first written to disk.
    realTime.watchFrom(std::chrono::system_clock::now());
    spentBefore = timeRunOrQueued(runnerThread);
    runner->acceptSession(session("Work", std::chrono::system_clock::now(), 600s));
    const auto asked = std::chrono::system_clock::now();
    ASSERT_TRUE(eventually([&] { return runner->executor() != nullptr; }));
    ASSERT_TRUE(realTime.firstRunnerRead().has_value());
    EXPECT_LT(*realTime.firstRunnerRead() - asked, 500ms + (timeRunOrQueued(runnerThread) - spentBefore));
    runner->stopAndJoin();
}

TEST_F(SessionRunnerTest, BlocklistReloadReachesTheRunningSessionBeforeItsTick)
{
    Blocklist stored("list-1", "Social");
    stored.blockedAppCategories.push_back(std::make_shared<AppCategory>(
        "Chat", std::vector<AppInfoPtr>{std::make_shared<AppInfo>("Slack", "Chat", "", true)}, false));
    const auto folder = *User::current()->userFolder();
    BlocklistManager(folder, false).saveBlocklist(stored);

    auto& runner = makeRunner();
    runner.acceptSession(session("Social", clock.now(), 600s));
    runner.runPass();
    clock.advance(1s);
    runner.runPass();
    EXPECT_TRUE(contains(events.take(), "hide[Slack]"));

    stored.blockedAppCategories[0]->apps.push_back(std::make_shared<AppInfo>("Discord", "Chat", "", true));
    BlocklistManager(folder, false).saveBlocklist(stored);
    runner.requestBlocklistReload("another");
    runner.runPass();
    EXPECT_TRUE(contains(events.take(), "hide[Slack]"));
    EXPECT_NE(logText().find("uuid not match, will not reload Optional(\"list-1\"), another"),
              std::string::npos);

    runner.requestBlocklistReload("list-1");
    runner.runPass();
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"website lists Social", "hide[Discord,Slack]", "websites[]"}));
}

TEST_F(SessionRunnerTest, RecurringWindowStartsAtItsLocalTimesAcrossBothClockChanges)
{
    ScopedTimeZone zone("America/New_York");
    const auto local = [](int month, int day, int hour, int minute) {
        return platform::fromLocalDateTime({2026, month, day, hour, minute, 0, 0});
    };
    SessionScheduleManager(std::string("auth0|ada"), false)
        .insert(SessionSchedule(local(1, 5, 9, 0), local(1, 5, 10, 0), "Work", true,
                                std::vector<bool>(7, true), "daily"));
    auto& runner = makeRunner();
    runner.requestScheduleReload();

    // The days before, of and after each change.
    for (const auto& [month, day] :
         std::vector<std::pair<int, int>>{{3, 7}, {3, 8}, {3, 9}, {10, 31}, {11, 1}, {11, 2}}) {
        SCOPED_TRACE(std::to_string(month) + "/" + std::to_string(day));
        clock.set(local(month, day, 8, 59));
        runner.runPass();
        EXPECT_EQ(runner.executor(), nullptr);
        // With no session the runner sleeps until the window opens, then passes once a second.
        EXPECT_EQ(runner.nextPassTime(false), local(month, day, 9, 0));
        clock.set(local(month, day, 9, 30) + 40s);
        runner.runPass();
        const auto running = runner.executor();
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(running->session->startTime, local(month, day, 9, 0));
        EXPECT_EQ(running->session->duration(), 3600);
        EXPECT_EQ(runner.nextPassTime(false), clock.now() + 1s);
        clock.set(local(month, day, 10, 0));
        runner.runPass();
        EXPECT_EQ(runner.executor(), nullptr);
        EXPECT_EQ(runner.nextPassTime(false), platform::addLocalDays(local(month, day, 9, 0), 1));
    }
    EXPECT_EQ(history("auth0|ada").size(), 6u);
}

TEST_F(SessionRunnerTest, SessionStoredAsRunningIsRecordedExactlyOnce)
{
    const auto start = clock.now() - 600s;
    // Ended while the helper was down: recorded with its planned end, not the time of the restart.
    auto endedAway = session("Work", start, 120s);
    endedAway->actualStartTime = start;
    Configuration::updateAndSave(
        [&](Configuration& configuration) { configuration.runningSession = endedAway; });
    auto& runner = makeRunner();
    runner.runPass();
    EXPECT_NE(logText().find(
                  "Try to resume from last session 2026-05-06 09:50:00 +0000 to 2026-05-06 09:52:00 +0000"),
              std::string::npos);
    clock.advance(1s);
    runner.runPass();
    auto rows = history("auth0|ada");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].actualStartTime, start);
    EXPECT_EQ(rows[0].actualEndTime, start + 120s);
    EXPECT_EQ(storedRunningSession(), nullptr);

    // A crash after the row but before "config.json" was cleared: resumed, not recorded again.
    Configuration::updateAndSave(
        [&](Configuration& configuration) { configuration.runningSession = endedAway; });
    runner.runPass();
    runner.runPass();
    EXPECT_EQ(history("auth0|ada").size(), 1u);

    // Still running when the helper went down and replaced by a new request before it resumed.
    auto interrupted = session("Work", clock.now() - 60s, 600s);
    interrupted->actualStartTime = interrupted->startTime;
    Configuration::updateAndSave(
        [&](Configuration& configuration) { configuration.runningSession = interrupted; });
    auto requested = session("Reading", clock.now(), 60s);
    runner.acceptSession(requested);
    runner.runPass();
    rows = history("auth0|ada");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sessionId, interrupted->sessionId);
    EXPECT_EQ(rows[0].actualEndTime, clock.now());
    EXPECT_EQ(storedRunningSession()->sessionId, requested->sessionId);
}

TEST_F(SessionRunnerTest, RequestAnsweredBeforeTheHelperDiedStartsAtTheNextStartAndIsRecordedOnce)
{
    const auto start = clock.now();
    auto requested = session("Work", start, 120s);
    requested->actualStartTime = start;
    makeRunner().acceptSession(requested);
    EXPECT_EQ(keptRequestId(), requested->sessionId);
    EXPECT_EQ(fs::status(requestedSessionPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(home.baseFolder() / "config.json")) << "the settings are not where it is kept";

    auto& restarted = restart();
    restarted.runPass();
    EXPECT_TRUE(contains(events.take(), "sessionStarted"));
    ASSERT_NE(storedRunningSession(), nullptr);
    EXPECT_EQ(storedRunningSession()->sessionId, requested->sessionId);
    EXPECT_EQ(keptRequestId(), "") << "once it runs, \"config.json\" keeps it";
    clock.advance(120s);
    restarted.runPass();
    auto rows = history("auth0|ada");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].actualStartTime, start);
    EXPECT_EQ(rows[0].actualEndTime, start + 120s);

    // The next start finds nothing left to start.
    restart().runPass();
    EXPECT_FALSE(contains(events.take(), "sessionStarted"));
    EXPECT_EQ(history("auth0|ada").size(), 1u);
}

TEST_F(SessionRunnerTest, RequestWhoseEndPassedWhileTheHelperWasDownIsRecordedToItsPlannedEnd)
{
    const auto start = clock.now();
    // Without an actual start of its own: it counts from its planned start.
    auto requested = session("Work", start, 120s);
    makeRunner().acceptSession(requested);
    clock.advance(600s);
    auto& restarted = restart();
    restarted.runPass();
    clock.advance(1s);
    restarted.runPass();
    EXPECT_TRUE(contains(events.take(), "sessionEnded 120"));
    const auto rows = history("auth0|ada");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sessionId, requested->sessionId);
    EXPECT_EQ(rows[0].actualStartTime, start);
    EXPECT_EQ(rows[0].actualEndTime, start + 120s);
    EXPECT_EQ(storedRunningSession(), nullptr);
    EXPECT_EQ(keptRequestId(), "");
}

TEST_F(SessionRunnerTest, OnlyTheNewestRequestIsKeptAndTakenUp)
{
    auto& before = makeRunner();
    auto first = session("Work", clock.now(), 600s);
    // It runs the list the fixture stores, so that starting it makes a website blocker.
    auto second = session("Work", clock.now(), 600s);
    before.acceptSession(first);
    before.acceptSession(second);
    EXPECT_EQ(keptRequestId(), second->sessionId);

    // A request that arrives while the pass starts the one before it stays on disk.
    auto third = session("Study", clock.now(), 600s);
    whileMakingExecutor = [&] {
        before.acceptSession(third);
        whileMakingExecutor = nullptr;
    };
    before.runPass();
    EXPECT_EQ(storedRunningSession()->sessionId, second->sessionId);
    EXPECT_EQ(keptRequestId(), third->sessionId);

    // Killed before the next pass; a request that arrives before the kept one is taken up wins.
    runner.reset();
    Configuration::setShared(nullptr);
    auto& restarted = makeRunner();
    auto fourth = session("Focus", clock.now(), 60s);
    restarted.acceptSession(fourth);
    restarted.restoreRequestedSession();
    EXPECT_EQ(restarted.nextSession(), fourth);
    restarted.runPass();
    EXPECT_EQ(storedRunningSession()->sessionId, fourth->sessionId);
    EXPECT_EQ(keptRequestId(), "");
    clock.advance(60s);
    restarted.runPass();
    std::vector<std::string> recorded;
    for (const auto& row : history("auth0|ada"))
        recorded.push_back(row.sessionId);
    std::sort(recorded.begin(), recorded.end());
    std::vector<std::string> expected{second->sessionId, fourth->sessionId};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorded, expected) << "the first and the third never ran";
}

TEST_F(SessionRunnerTest, KeptRequestThatAlreadyRunsOrCannotBeReadIsDropped)
{
    auto& first = makeRunner();
    const auto start = clock.now();
    auto requested = session("Work", start, 120s);
    requested->actualStartTime = start;
    first.acceptSession(requested);
    first.runPass();
    // Killed after "config.json" took the session and before the kept request was removed.
    keepRequestedSession(*storedRunningSession());
    auto& restarted = restart();
    EXPECT_EQ(keptRequestId(), "");
    EXPECT_EQ(restarted.nextSession(), nullptr);
    restarted.runPass();
    EXPECT_NE(logText().find("Try to resume from last session"), std::string::npos);
    clock.advance(120s);
    restarted.runPass();
    EXPECT_EQ(history("auth0|ada").size(), 1u);

    test::writeFile(requestedSessionPath(), "{\"sessionId\": ");
    auto& again = restart();
    again.runPass();
    EXPECT_NE(logText().find("Failed to read requested session: "), std::string::npos);
    EXPECT_EQ(keptRequestId(), "");
    EXPECT_EQ(again.executor(), nullptr);
}

// A kept request outlives its session's start when removing it fails then (the base folder closed for
// a moment). Whatever became of the session since, the next start does not run it again.
TEST_F(SessionRunnerTest, KeptRequestWhoseSessionHasRunIsDroppedAtTheNextStart)
{
    enum class Since { endedInTheSettings, recorded, keptForRecording };
    const std::vector<std::pair<Since, std::string>> cases{
        {Since::endedInTheSettings, "ended in the settings"},
        {Since::recorded, "recorded"},
        {Since::keptForRecording, "kept for recording"}};
    for (const auto& [since, name] : cases) {
        SCOPED_TRACE(name);
        auto ran = session("Work", clock.now() - 300s, 600s);
        ran->actualStartTime = ran->startTime;
        keepRequestedSession(*ran);
        auto ended = std::make_shared<BlockSession>(*ran);
        ended->actualEndTime = clock.now() - 60s;
        const auto row = SessionHistoryItem::fromSession(*ended);
        ASSERT_TRUE(row.has_value());
        switch (since) {
        case Since::endedInTheSettings:
            Configuration::updateAndSave(
                [&](Configuration& configuration) { configuration.runningSession = ended; });
            break;
        case Since::recorded:
            ASSERT_TRUE(SessionHistory(std::string("auth0|ada"), false).insert(*row));
            break;
        case Since::keptForRecording: {
            const nlohmann::json kept{{"userId", "auth0|ada"}, {"session", row->encode()}};
            writeFile(home.baseFolder() / "unrecordedSessions.json",
                      nlohmann::json{{"sessions", nlohmann::json::array({kept})}}.dump());
        } break;
        }

        auto& restarted = restart();
        EXPECT_EQ(restarted.nextSession(), nullptr);
        EXPECT_EQ(keptRequestId(), "");
        restarted.runPass();
        EXPECT_FALSE(contains(events.take(), "sessionStarted"));
        EXPECT_EQ(restarted.executor(), nullptr);

        Configuration::updateAndSave(
            [](Configuration& configuration) { configuration.runningSession = nullptr; });
        fs::remove(home.baseFolder() / "unrecordedSessions.json");
    }
}

// A request that cannot be put on disk, for a folder in the way and then for want of descriptors. The
// folder comes first for the sanitizers too: their type checks open descriptors of their own the first
// time they meet a type, so the refusal's path is walked once before no descriptor is left.
TEST_F(SessionRunnerTest, ARequestThatCannotBeKeptIsRefusedAndLeavesTheOneWaiting)
{
    auto& runner = makeRunner();
    auto first = session("Work", clock.now(), 600s);
    EXPECT_EQ(runner.acceptSession(first), std::nullopt);

    const auto kept = requestedSessionPath();
    fs::create_directories(kept.parent_path() / "nextSession.json.in-the-way" / "inside");
    const auto swapped = [&] {
        fs::rename(kept, kept.parent_path() / "nextSession.json.waiting");
        fs::rename(kept.parent_path() / "nextSession.json.in-the-way", kept);
    };
    const auto swappedBack = [&] {
        fs::rename(kept, kept.parent_path() / "nextSession.json.in-the-way");
        fs::rename(kept.parent_path() / "nextSession.json.waiting", kept);
    };
    swapped();
    auto second = session("Study", clock.now(), 600s);
    const auto inTheWay = runner.acceptSession(second);
    swappedBack();
    ASSERT_TRUE(inTheWay);
    EXPECT_EQ(*inTheWay, std::strerror(EISDIR));

    std::optional<std::string> usedUp;
    {
        DescriptorsUsedUp descriptors;
        usedUp = runner.acceptSession(second);
    }
    ASSERT_TRUE(usedUp);
    EXPECT_EQ(*usedUp, std::strerror(EMFILE));

    EXPECT_EQ(runner.nextSession(), first);
    EXPECT_EQ(keptRequestId(), first->sessionId);
    EXPECT_NE(logText().find("Failed to keep requested session " + second->sessionId + ": " +
                             std::strerror(EISDIR)),
              std::string::npos);
    // After a restart the one still waiting is taken up.
    auto& restarted = restart();
    ASSERT_NE(restarted.nextSession(), nullptr);
    EXPECT_EQ(restarted.nextSession()->sessionId, first->sessionId);
}

// A session stopped while no descriptor is left: its row, a keeping file, "config.json" and the proxy
// note can be neither written nor read. Once descriptors are back, the next pass saves its end and puts
// the person's own proxy setting back; the next start records it once, with its real end, and does not
// run it again.
TEST_F(SessionRunnerTest, ASessionStoppedWhileNoDescriptorIsLeftIsNeitherLostNorResumed)
{
    Configuration::update([](Configuration& configuration) { configuration.enableProxy = true; });
    const platform::ProxyMode own{"manual", "http://wpad.example/proxy.pac"};
    const auto settings = std::make_shared<platform::FakeSystemProxySettings>(own);
    proxyControl = std::make_shared<SystemProxyControl>(settings);
    auto& runner = makeRunner();
    const auto start = clock.now();
    const auto stopped = session("Work", start, 600s);
    runner.acceptSession(stopped);
    runner.runPass();
    ASSERT_EQ(settings->state().mode, "auto");

    clock.advance(6s);
    runner.stopCurrentSession();
    // The sanitizers' type checks open descriptors of their own the first time they meet a type: a
    // history that cannot be opened is met once before none is left, and the executor goes after. Their
    // memory of the types met is small: the executor's window list (none here) is met again last.
    SessionHistory(std::string("auth0|nobody"), false);
    auto stopping = runner.executor();
    const std::shared_ptr<platform::WindowControl> noWindows = std::make_shared<platform::NoWindowControl>();
    noWindows->unownedWindows();
    {
        DescriptorsUsedUp descriptors;
        runner.runPass();
    }
    stopping.reset();
    EXPECT_EQ(runner.executor(), nullptr);
    EXPECT_EQ(settings->state().mode, "auto") << "the person's own setting is known from the note only";
    ASSERT_NE(storedRunningSession(), nullptr);
    EXPECT_EQ(storedRunningSession()->actualEndTime, std::nullopt) << "nothing could be written";

    clock.advance(20s);
    runner.runPass();
    EXPECT_EQ(settings->state(), own);
    ASSERT_NE(storedRunningSession(), nullptr) << "ended, waiting there to be recorded";
    EXPECT_EQ(storedRunningSession()->actualEndTime, start + 6s);
    EXPECT_NE(logText().find("Saved the end of session " + stopped->sessionId), std::string::npos);

    clock.advance(20s);
    auto& restarted = restart();
    restarted.recordEndedSession();
    restarted.runPass();
    EXPECT_EQ(restarted.executor(), nullptr);
    const auto rows = history("auth0|ada");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].actualEndTime, start + 6s);
    EXPECT_EQ(logText().find("Try to resume from last session"), std::string::npos);
}

// "config.json" cannot be replaced when a session stops (a folder stands in its place), and the runner
// is asked to end before its next pass: the end is saved on the way out.
TEST_F(SessionRunnerTest, AnEndThatCouldNotBeSavedIsSavedWhenTheRunnerEnds)
{
    auto& runner = makeRunner();
    const auto start = clock.now();
    const auto stopped = session("Work", start, 600s);
    runner.acceptSession(stopped);
    runner.runPass();
    clock.advance(6s);
    runner.stopCurrentSession();
    const auto config = home.baseFolder() / "config.json";
    const auto aside = home.baseFolder() / "config.json.aside";
    fs::rename(config, aside);
    fs::create_directories(config / "in-the-way");
    runner.runPass();
    fs::remove_all(config);
    fs::rename(aside, config);
    ASSERT_NE(storedRunningSession(), nullptr) << "still the running session on disk";
    EXPECT_NE(logText().find("Failed to save the end of session " + stopped->sessionId + ": " +
                             std::strerror(EISDIR)),
              std::string::npos);

    runner.requestQuit();
    runner.run();
    EXPECT_EQ(storedRunningSession(), nullptr);
    auto& restarted = restart();
    restarted.runPass();
    EXPECT_EQ(restarted.executor(), nullptr) << "not resumed";
    const auto rows = history("auth0|ada");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].actualEndTime, start + 6s);
}

// A count of the running session whose write failed (a folder stands where "config.json" goes) is
// written as the runner ends, so the session resumed at the next start has it.
TEST_F(SessionRunnerTest, TheRunningSessionsCountsAreWrittenWhenTheRunnerEnds)
{
    auto& runner = makeRunner();
    runner.acceptSession(session("Work", clock.now(), 600s));
    runner.runPass();
    const auto config = home.baseFolder() / "config.json";
    const auto aside = home.baseFolder() / "config.json.aside";
    fs::rename(config, aside);
    fs::create_directories(config / "in-the-way");
    {
        std::lock_guard lock(hideMutex);
        hideResult = {"block:Slack"};
    }
    clock.advance(1s);
    runner.runPass();
    fs::remove_all(config);
    fs::rename(aside, config);
    ASSERT_EQ(storedRunningSession()->numTimesBlockingApp, 0);

    runner.requestQuit();
    runner.run();
    EXPECT_EQ(storedRunningSession()->numTimesBlockingApp, 1);
}

TEST_F(SessionRunnerTest, RequestsWhileAnExecutorIsStartingNeitherOrphanNorLoseIt)
{
    auto& runner = makeRunner();
    std::optional<SessionRunnerControl::ActiveSession> queried;
    std::optional<SessionRunnerControl::ExecutorState> stopped;
    whileMakingExecutor = [&] {
        queried = runner.queryActiveSession();
        stopped = runner.stopCurrentSession();
        whileMakingExecutor = nullptr;
    };
    runner.acceptSession(session("Work", clock.now(), 600s));
    runner.runPass();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(*stopped, SessionRunnerControl::ExecutorState::running) << "the stop is accepted";
    ASSERT_NE(runner.executor(), nullptr);
    EXPECT_TRUE(runner.executor()->wantsStop);
    runner.runPass();
    auto passEvents = events.take();
    EXPECT_EQ(std::count(passEvents.begin(), passEvents.end(), "sessionStarted"), 1);
    EXPECT_TRUE(contains(passEvents, "sessionEnded 0"));
    EXPECT_EQ(runner.executor(), nullptr);

    // A query while the next one starts keeps it.
    whileMakingExecutor = [&] {
        queried = runner.queryActiveSession();
        whileMakingExecutor = nullptr;
    };
    runner.acceptSession(session("Work", clock.now(), 600s));
    runner.runPass();
    runner.runPass();
    ASSERT_NE(runner.executor(), nullptr);
    EXPECT_TRUE(runner.executor()->isRunning());
    EXPECT_EQ(runner.queryActiveSession().state, SessionRunnerControl::ExecutorState::running);
    passEvents = events.take();
    EXPECT_EQ(std::count(passEvents.begin(), passEvents.end(), "sessionStarted"), 1);
}

TEST_F(SessionRunnerTest, UserReloadLoadsTheNamedUserAndASessionIsRecordedForWhoeverStartedIt)
{
    auto& runner = makeRunner();
    runner.acceptSession(session("Work", clock.now(), 60s));
    runner.runPass();

    // Bob signs in without "remember me": only his own files name him.
    User bob("auth0|bob");
    bob.saveUser();
    runner.requestUserReload("auth0|bob");
    clock.advance(60s);
    runner.runPass();
    EXPECT_EQ(User::current()->userId(), "auth0|bob");
    EXPECT_NE(logText().find("reload userId: auth0|bob"), std::string::npos);
    EXPECT_EQ(history("auth0|ada").size(), 1u);
    EXPECT_TRUE(history("auth0|bob").empty());

    runner.requestUserReload("..");
    runner.runPass();
    EXPECT_EQ(User::current()->userId(), "auth0|bob");
    EXPECT_NE(logText().find("reload userId refused"), std::string::npos);

    // Empty: whoever "currentUser" names.
    runner.requestUserReload("");
    runner.runPass();
    EXPECT_EQ(User::current()->userId(), "auth0|ada");
    EXPECT_TRUE(contains(events.take(), "full sync"));
}

TEST_F(SessionRunnerTest, ANoticeTheDesktopIsSlowToShowNeitherHoldsUpPassesNorPilesUp)
{
    BlockExecutorContainer::Environment environment;
    environment.executor = executorEnvironment();
    environment.executor.postBlockedNotification = nullptr;
    environment.sleep = [](std::optional<platform::TimePoint>) {
    };
    environment.notifySessionStarted = [] {
    };
    environment.notifySessionEnded = [](std::int64_t) {
    };
    environment.requestSync = [](bool) {
    };
    // The desktop answers the first notice only when told to.
    std::mutex mutex;
    std::condition_variable changed;
    int shown = 0;
    bool answer = false;
    environment.showBlockedNotice = [&] {
        std::unique_lock lock(mutex);
        ++shown;
        changed.notify_all();
        changed.wait(lock, [&] { return answer; });
    };
    runner = std::make_unique<BlockExecutorContainer>(std::move(environment));
    runner->acceptSession(session("Work", clock.now(), 600s));
    runner->runPass();
    {
        std::lock_guard lock(hideMutex);
        hideResult = {"block:Slack"};
    }

    // Three passes that each hide an application, while the first notice waits for the desktop.
    std::atomic<bool> passed{false};
    std::thread passes([&] {
        for (int pass = 0; pass < 3; ++pass) {
            clock.advance(1s);
            runner->runPass();
        }
        passed = true;
    });
    const bool prompt = eventually([&] { return passed.load(); }, 10s);
    eventually([&] {
        std::lock_guard lock(mutex);
        return shown > 0;
    });
    int shownMeanwhile = 0;
    {
        std::lock_guard lock(mutex);
        shownMeanwhile = shown;
        answer = true;
        changed.notify_all();
    }
    passes.join();
    EXPECT_TRUE(prompt) << "a pass waited for the desktop";
    EXPECT_EQ(shownMeanwhile, 1) << "notices asked for while one was shown are dropped";
    EXPECT_EQ(Configuration::shared().runningSession->numTimesBlockingApp, 3);

    // Once the desktop has answered, the next hidden application is told again.
    EXPECT_TRUE(eventually([&] {
        clock.advance(1s);
        runner->runPass();
        std::lock_guard lock(mutex);
        return shown >= 2;
    }));
    // The notices' worker goes before what it shows with.
    runner.reset();
}

// A main program that froze, on the main program's socket: it accepts the helper's connection and
// never reads from it, or (`backlogFull`) takes no connection at all.
class FrozenMainProgram {
public:
    explicit FrozenMainProgram(bool backlogFull)
    {
        if (backlogFull) {
            m_fullBacklog = std::make_unique<FullBacklogListener>(kAppServiceName);
            error = m_fullBacklog->error;
            return;
        }
        // Its connections wait, unread, until either end closes.
        m_neverReading = std::make_unique<platform::UnixSocketListener>(
            [](platform::UnixSocket& connection) {
                pollfd hangUp{connection.fd(), 0, 0};
                ::poll(&hangUp, 1, -1);
            },
            [](const std::string&) {});
        if (platform::linkRuntimeDirectory(error) &&
            m_neverReading->bindTo(platform::socketPathForService(kAppServiceName).string(), error))
            m_neverReading->start();
    }
    bool ready() const { return error.empty() && (!m_fullBacklog || m_fullBacklog->ready()); }

    std::string error;

private:
    std::unique_ptr<FullBacklogListener> m_fullBacklog;
    std::unique_ptr<platform::UnixSocketListener> m_neverReading;
};

// What the log tells of the connection that carries the notices, in order: 'x' for each connection
// given up, 'c' for each taken again.
std::string noticeConnectionChanges(const std::string& log)
{
    constexpr std::string_view kGivenUp = "XPC connection failed: ";
    constexpr std::string_view kTakenAgain = "Connected to the main program again: ";
    std::string changes;
    for (std::size_t at = 0;;) {
        const auto givenUp = log.find(kGivenUp, at);
        const auto takenAgain = log.find(kTakenAgain, at);
        if (givenUp == std::string::npos && takenAgain == std::string::npos)
            return changes;
        changes += givenUp < takenAgain ? 'x' : 'c';
        at = std::min(givenUp, takenAgain) + 1;
    }
}

// However the frozen program was reached (found on its socket at the start, or handed over with its
// endpoint), a pass never waits for it: hundreds of sessions start and end while notices pile up
// unread, and the connection is given up, said once. A session start tries the program's socket
// again, and one that still accepts may be taken again and given up again, each said once.
TEST_F(SessionRunnerTest, AFrozenMainProgramHoldsUpNoSession)
{
    struct Case {
        const char* name;
        bool backlogFull;
        bool handedOver;
    };
    for (const auto& testCase :
         {Case{"found at the start, never reads", false, false},
          Case{"handed over, never reads", false, true}, Case{"handed over, backlog full", true, true}}) {
        SCOPED_TRACE(testCase.name);
        const auto logBefore = logText().size();
        const auto recordedBefore = history("auth0|ada").size();
        auto program = std::make_unique<FrozenMainProgram>(testCase.backlogFull);
        ASSERT_TRUE(program->ready()) << program->error;
        auto delegate = std::make_shared<ConsoleHelperDelegate>(HelperServices{});
        setHelperDelegate(delegate, nullptr);
        if (testCase.handedOver)
            delegate->setAppConnection(
                LinkConnection::fromEndpoint({platform::socketPathForService(kAppServiceName).string()}));
        else
            delegate->connectToListeningApp();
        ASSERT_NE(delegate->appConnection(), nullptr);

        makeRunnerTellingTheMainProgram();
        constexpr int kSessions = 300;
        std::atomic<int> ended{0};
        std::thread passes([&] {
            for (int count = 0; count < kSessions; ++count) {
                runner->acceptSession(session("Work", clock.now(), 60s));
                runner->runPass();
                clock.advance(10s);
                runner->stopCurrentSession();
                runner->runPass();
                // As the synchroniser tells of the session it uploaded.
                delegate->notifySessionHistoryChanged();
                if (runner->executor() == nullptr)
                    ++ended;
            }
        });
        // All run while the program stays frozen. A pass it held up would hold the others for good; a
        // crowded machine only slows them, so the sessions are waited for as long as they keep ending.
        bool allRan = false;
        for (int before = -1; !allRan && ended != before;) {
            before = ended;
            allRan = eventually([&] { return ended == kSessions; }, 30s);
        }
        const int endedInTime = ended;
        // Still frozen: once the socket's buffer is full (its size is the machine's setting), the
        // connection is given up on its own.
        const bool givenUp =
            allRan && eventually([&] {
                for (int notice = 0; notice < 16; ++notice)
                    delegate->notifySessionHistoryChanged();
                return logText().find("XPC connection failed: ", logBefore) != std::string::npos;
            });
        // A program that goes at last lets a pass that waited on it go on.
        program.reset();
        passes.join();
        EXPECT_TRUE(allRan) << endedInTime << " of " << kSessions << " sessions ran";
        EXPECT_TRUE(givenUp);
        EXPECT_EQ(runner->queryActiveSession().state, SessionRunnerControl::ExecutorState::none);
        EXPECT_EQ(history("auth0|ada").size(), recordedBefore + kSessions);
        const auto log = logText().substr(logBefore);
        const auto changes = noticeConnectionChanges(log);
        ASSERT_FALSE(changes.empty()) << log;
        for (std::size_t change = 0; change < changes.size(); ++change)
            EXPECT_EQ(changes[change], change % 2 == 0 ? 'x' : 'c') << log;

        setHelperDelegate(nullptr, nullptr);
        runner.reset();
    }
}

// A main program that stops reading while notices pile up, then reads again, is told again: the
// connection given up is taken again, whether the program was found at the start or handed its
// endpoint. The next session's start tries its socket at once; another notice once the pause since
// the give-up has passed, and not before.
TEST_F(SessionRunnerTest, AMainProgramThatReadsAgainIsToldAgain)
{
    struct Case {
        const char* name;
        bool handedOver;
        bool sessionStarts; // else the schedule changes
        std::chrono::milliseconds reconnectPause;
    };
    for (const auto& testCase :
         {Case{"found at the start, a session starts", false, true, ConsoleHelperDelegate::kReconnectPause},
          Case{"handed over, the schedule changes", true, false, 2s}}) {
        SCOPED_TRACE(testCase.name);
        const auto logBefore = logText().size();
        auto recorder = std::make_shared<AppNoticeRecorder>();
        LinkListener program{std::string(kAppServiceName), [](const std::string&) {
                             }};
        program.setDelegate(std::make_shared<AppNoticeDelegate>(recorder));
        std::string error;
        ASSERT_TRUE(program.resume(error)) << error;
        auto delegate = std::make_shared<ConsoleHelperDelegate>(HelperServices{}, testCase.reconnectPause);
        setHelperDelegate(delegate, nullptr);
        if (testCase.handedOver)
            delegate->setAppConnection(LinkConnection::fromEndpoint(program.endpoint()));
        else
            delegate->connectToListeningApp();
        ASSERT_NE(delegate->appConnection(), nullptr);
        auto& sessions = makeRunnerTellingTheMainProgram();

        {
            const AppNoticeRecorder::Hold stopped(*recorder);
            // As the synchroniser tells of uploads: the notices pile up unread until the connection is
            // given up.
            ASSERT_TRUE(eventually([&] {
                for (int notice = 0; notice < 16; ++notice)
                    delegate->notifySessionHistoryChanged();
                return delegate->appConnection() == nullptr;
            }));
            // Within the pause: no new connection, the notice goes nowhere.
            if (testCase.sessionStarts)
                delegate->notifyBlocklistChanged();
        }
        if (testCase.sessionStarts) {
            sessions.acceptSession(session("Work", clock.now(), 60s));
            sessions.runPass();
            EXPECT_TRUE(eventually([&] { return contains(recorder->notices(), "sessionStarted"); }));
        } else {
            EXPECT_TRUE(eventually([&] {
                delegate->notifyScheduleChanged();
                return contains(recorder->notices(), "scheduleChanged");
            }));
        }
        // The connection is taken, and said so, just after the notice that it carried went out.
        EXPECT_TRUE(eventually([&] {
            return delegate->appConnection() != nullptr &&
                   logText().find("Connected to the main program again: ", logBefore) != std::string::npos;
        }));
        EXPECT_FALSE(contains(recorder->notices(), "blocklistChanged"));
        const auto log = logText().substr(logBefore);
        EXPECT_EQ(noticeConnectionChanges(log), "xc") << log;
        EXPECT_NE(log.find("Connected to the main program again: " + program.endpoint().socketPath),
                  std::string::npos)
            << log;

        setHelperDelegate(nullptr, nullptr);
        runner.reset();
    }
}

// A helper that ends while the program it gave up on is still frozen sends the notices still queued
// at once: none of them waits to connect again.
TEST_F(SessionRunnerTest, AHelperThatEndsWaitsOnNoFrozenMainProgram)
{
    const FullBacklogListener frozen(kAppServiceName);
    ASSERT_TRUE(frozen.ready()) << frozen.error;
    auto delegate = std::make_shared<ConsoleHelperDelegate>(HelperServices{});
    delegate->setAppConnection(
        LinkConnection::fromEndpoint({platform::socketPathForService(kAppServiceName).string()}));
    delegate->notifySessionHistoryChanged();
    ASSERT_TRUE(eventually([&] { return delegate->appConnection() == nullptr; }));

    // Each would try the socket for half a second.
    for (std::size_t notice = 0; notice <= ConsoleHelperDelegate::kMaxWaitingNotices; ++notice)
        delegate->notifySessionStarted();
    const auto ending = std::chrono::steady_clock::now();
    delegate.reset();
    const auto ended = std::chrono::steady_clock::now() - ending;
    EXPECT_LT(ended, waitBound(5s)) << std::chrono::duration_cast<std::chrono::milliseconds>(ended).count()
                                    << " ms";
}

} // namespace
