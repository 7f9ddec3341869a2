// The helper's request service as the main program meets it: real sockets, the real session runner's
// fields, the real settings file; every reply text of the contract.
#include "AppNoticeRecorder.h"
#include "block/BlockExecutorContainer.h"
#include "helperlink/ApplicationLoop.h"
#include "helperlink/BrisktideHelper.h"
#include "helperlink/ConsoleHelperDelegate.h"
#include "helperlink/HelperProcessState.h"
#include "helperlink/HelperProxy.h"
#include "helperlink/LinkServiceNames.h"
#include "network/DataSynchronizer.h"
#include "platform/UnixSocketListener.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "records/User.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace calmora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One text reply of the helper, or "<no reply>" / "<error>". The handler shares the outcome, so a
// reply that comes after the wait gave up still has somewhere to go.
class ReplyWaiter {
public:
    // Handlers taken from one waiter all feed the same outcome, so it serves a single request.
    BrisktideHelperProtocol::TextReply replyHandler()
    {
        return [state = m_state](const std::string& text) {
            state->settle(text);
        };
    }
    // Good for one call: a promise gives out its future once, and a second get_future() throws.
    // The waiter itself keeps the promise alive, so a handler dropped without being called does
    // not end the wait early; it runs to the full timeout and gives "<no reply>".
    std::string wait(std::chrono::milliseconds timeout = 60s)
    {
        auto future = m_state->promise.get_future();
        return future.wait_for(timeout) == std::future_status::ready ? future.get() : "<no reply>";
    }

private:
    struct State {
        std::promise<std::string> promise;
        std::atomic<bool> settled{false};
        void settle(std::string value)
        {
            // The first reply wins. Setting a promise twice throws, and it would throw on
            // whichever thread delivered the second reply, so later ones are dropped here.
            if (!settled.exchange(true))
                promise.set_value(std::move(value));
        }
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

using test::eventually;

// The end is derived from the start, so the start must be set first: begun at 10:00, the session
// ends at 10:25. Both come from the clock, so two sessions made with the same mode can still
// differ in their JSON; tests keep the object or its text to compare with.
std::shared_ptr<BlockSession> makeSession(const std::string& mode)
{
    auto session = std::make_shared<BlockSession>();
    session->mode = mode;
    session->startTime = std::chrono::system_clock::now();
    session->endTime = *session->startTime + 25min;
    return session;
}

// An executor that blocks nothing, in the given phase.
BlockExecutorPtr makeExecutor(BlockSessionPtr session, BlockExecutor::Phase phase)
{
    auto executor = std::make_shared<BlockExecutor>(std::move(session), false, false);
    // The phase is written directly rather than reached by running the executor, so it stays put
    // until a test or a request changes it.
    executor->phase = phase;
    return executor;
}

// Runs the helper's listener inside the test process and talks to it through HelperProxy. What the
// requests did is read from the runner, the sync counter, the notification list and the log. The
// members are destroyed in reverse order: the listener goes first, while the objects its callbacks
// use still exist, and the temporary home goes last.
class HelperServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared configuration, the log and the current user belong to the whole process, so
        // what an earlier test left in them is cleared before this test's own are set up.
        Configuration::setShared(nullptr);
        HelperLog::resetForTesting();
        HelperLog::setup("helper");
        // A session is run for somebody only.
        User::writeCurrentUserId("auth0|helper-service");
        // Cleared after the id is written, so that no user held in memory from before stands in
        // for the one just stored.
        User::setCurrent(nullptr);
        test::writeFile(bundle.path() / "Contents" / "Info.plist",
                        "<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleShortVersionString</key>\n"
                        "\t<string>2.4.1</string>\n</dict>\n</plist>\n");
        // The callbacks capture the fixture, so the delegate must not use them once the fixture is
        // gone.
        HelperServices services;
        services.sessionRunner = runner;
        services.requestSync = [this] {
            ++syncRequests;
        };
        services.notify = [this](const std::string& title, const std::string& text) {
            std::lock_guard lock(mutex);
            notifications.push_back(title + "|" + text);
        };
        services.bundlePath = bundle.path();
        // Comes after the fields above, which the tests count on being kept, and before the
        // delegate is made, which is given the finished services.
        services.withDefaults(loop);
        delegate = std::make_shared<ConsoleHelperDelegate>(services);
        // The delegate is in place before the listener resumes, so the first connection already
        // finds it.
        listener.setDelegate(delegate);
        std::string error;
        // A failure here skips the test body, but TearDown() still runs.
        ASSERT_TRUE(listener.resume(error)) << error;
    }
    void TearDown() override
    {
        // The endpoint test registers a synchronizer that is a local of its own body, so the
        // process-wide pointers are cleared before another test can reach it through them.
        setHelperDelegate(nullptr, nullptr);
        listener.invalidate();
        User::setCurrent(nullptr);
        HelperLog::resetForTesting();
        Configuration::setShared(nullptr);
    }

    // Sends one request the way the main program does and waits for its text reply.
    std::string
    ask(const std::function<void(BrisktideHelperProtocol&, BrisktideHelperProtocol::TextReply)>& call,
        std::chrono::milliseconds timeout = 60s)
    {
        // The request borrows `call` and `waiter` by reference, so it has to be made before this
        // returns. The handler passed on owns its share of the outcome and may outlive both.
        ReplyWaiter waiter;
        HelperProxy::sendRequest(
            [&](BrisktideHelperProtocol& helper) { call(helper, waiter.replyHandler()); });
        return waiter.wait(timeout);
    }
    // Sends a message without a reply, then waits until `served` sees its effect. With nothing to
    // observe, a version query follows on the same connection: the helper serves a connection in
    // order, so once its reply is in, the message before it has been handled.
    void tell(const std::function<void(BrisktideHelperProtocol&)>& call,
              const std::function<bool()>& served = {})
    {
        // `served` must be false before the message is sent. If it already holds, the wait ends at
        // once and proves nothing about the message; the settings test removes its file between
        // two calls for this reason.
        ReplyWaiter handled;
        HelperProxy::sendRequest([&](BrisktideHelperProtocol& helper) {
            call(helper);
            if (!served)
                helper.queryVersionWith(handled.replyHandler());
        });
        if (served)
            EXPECT_TRUE(eventually(served));
        else
            EXPECT_NE(handled.wait(), "<no reply>");
    }
    // Reads the file anew at each call, so a text kept from before lacks later lines. The path is
    // dereferenced unchecked: the log must have been set up.
    std::string logText() { return test::readFile(*HelperLog::logFilePath()); }

    test::TempHome home;
    test::TempDir bundle;
    std::shared_ptr<BlockExecutorContainer> runner = std::make_shared<BlockExecutorContainer>();
    std::shared_ptr<ApplicationLoop> loop = std::make_shared<ApplicationLoop>();
    // Atomic because the callback may run on a thread of the helper's service while the test polls
    // the count.
    std::atomic<int> syncRequests{0};
    std::mutex mutex;
    std::vector<std::string> notifications;
    std::shared_ptr<ConsoleHelperDelegate> delegate;
    LinkListener listener{std::string(kHelperServiceName), [](const std::string& line) {
                              HelperLog::log(line);
                          }};
};

TEST_F(HelperServiceTest, VersionComesFromTheBundleInformation)
{
    EXPECT_EQ(ask([](auto& helper, auto reply) { helper.queryVersionWith(reply); }),
              R"({"version": "2.4.1"})");

    struct Case {
        const char* name;
        // Without a value no file is written at all, which differs from a file that lacks the key.
        std::optional<std::string> plist;
        std::string reply;
    };
    // A version that is absent or of another type gives "0": the integer 3 does not become "3". In
    // the last case the reader turns &quot; into a quotation mark, so the text 1 "b" goes into the
    // reply as it is.
    const std::vector<Case> cases{
        {"no information file", std::nullopt, R"({"version": "0"})"},
        {"key absent", "<dict><key>CFBundleName</key><string>X</string></dict>", R"({"version": "0"})"},
        {"value not a text", "<dict><key>CFBundleShortVersionString</key><integer>3</integer></dict>",
         R"({"version": "0"})"},
        {"inserted unescaped",
         "<dict><key>CFBundleShortVersionString</key><string>1 &quot;b&quot;</string></dict>",
         R"({"version": "1 "b""})"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::TempDir other;
        if (testCase.plist)
            test::writeFile(other.path() / "Contents" / "Info.plist", *testCase.plist);
        // Asked directly, not over the socket: the running delegate was given its bundle folder in
        // SetUp(), while this call takes the folder of the case.
        EXPECT_EQ(BrisktideHelper::versionReply(other.path()), testCase.reply);
    }
}

TEST_F(HelperServiceTest, StatusQueriesFollowTheExecutorState)
{
    const auto query = [&] {
        return ask([](auto& helper, auto reply) { helper.queryActiveSessionWithReply(reply); });
    };
    const auto stop = [&] {
        return ask([](auto& helper, auto reply) { helper.stopCurrentSessionWithReply(reply); });
    };

    // Never started.
    EXPECT_EQ(query(), R"({"error": "No block executor"})");
    EXPECT_EQ(stop(), R"({"error": "No block executor"})");

    // An executor that has stopped is dropped as it is reported, by either request.
    runner->setExecutor(makeExecutor(makeSession("Work"), BlockExecutor::Phase::stopped));
    // The first stop finds the stopped executor, reports it and drops it, so the same request then
    // gets the reply for no executor. The query below therefore needs a fresh one.
    EXPECT_EQ(stop(), R"({"error": "blockExecutor is not running"})");
    EXPECT_EQ(stop(), R"({"error": "No block executor"})");
    runner->setExecutor(makeExecutor(makeSession("Work"), BlockExecutor::Phase::stopped));
    EXPECT_EQ(query(), R"({"error": "blockExecutor is not running"})");
    EXPECT_EQ(runner->executor(), nullptr);

    // One still starting is kept and answered like a running one.
    const auto starting = makeExecutor(makeSession("Work"), BlockExecutor::Phase::made);
    runner->setExecutor(starting);
    // Compared with the JSON of the very session the executor holds, so the times match as well as
    // the mode.
    EXPECT_EQ(query(), starting->session->toJsonString());
    EXPECT_EQ(runner->executor(), starting);

    // A running session is answered with its JSON until it is told to stop.
    auto session = makeSession("Deep work");
    auto executor = makeExecutor(session, BlockExecutor::Phase::running);
    runner->setExecutor(executor);
    EXPECT_EQ(query(), session->toJsonString());
    // Stopping just raises a flag; nothing here runs the executor, so its phase stays "running".
    // That is why a second stop is also answered OK, while the query now says "terminating", and
    // why the runner still holds the executor at the end.
    EXPECT_EQ(stop(), R"({"error": "OK"})");
    EXPECT_TRUE(executor->wantsStop);
    EXPECT_EQ(stop(), R"({"error": "OK"})");
    EXPECT_EQ(query(), R"({"error": "blockExecutor is terminating"})");
    EXPECT_EQ(runner->executor(), executor);
}

TEST_F(HelperServiceTest, ExecuteSessionStopsTheRunningOneAndQueuesTheNewest)
{
    auto running = makeExecutor(makeSession("Old"), BlockExecutor::Phase::running);
    runner->setExecutor(running);

    // The texts are taken once, since they carry the start and end times the queued session is
    // compared by.
    const auto first = makeSession("Work")->toJsonString();
    const auto second = makeSession("Reading")->toJsonString();
    EXPECT_EQ(ask([&](auto& helper, auto reply) { helper.executeSessionWithSessionJson(first, reply); }),
              R"({"error": "OK"})");
    EXPECT_EQ(ask([&](auto& helper, auto reply) { helper.executeSessionWithSessionJson(second, reply); }),
              R"({"error": "OK"})");
    EXPECT_TRUE(running->wantsStop);
    // There is one place for a waiting session: "Reading" replaces "Work" there, though both were
    // answered OK and both are logged as accepted. The check is fatal because the next line
    // dereferences the session.
    ASSERT_NE(runner->nextSession(), nullptr);
    EXPECT_EQ(runner->nextSession()->toJsonString(), second);
    EXPECT_NE(logText().find("Helper: accept session Optional(\"Work\")\n"), std::string::npos);
    EXPECT_NE(logText().find("Helper: accept session Optional(\"Reading\")\n"), std::string::npos);
}

// Signed out, a session would be recorded nowhere: it is refused, and the running one goes on.
TEST_F(HelperServiceTest, ExecuteSessionWhileNobodyIsSignedInIsRefused)
{
    auto running = makeExecutor(makeSession("Old"), BlockExecutor::Phase::running);
    runner->setExecutor(running);
    // Signing out takes both steps: the stored id from SetUp() is removed, and the user held in
    // memory is cleared.
    std::filesystem::remove(User::currentUserFilePath());
    User::setCurrent(nullptr);
    const auto json = makeSession("Work")->toJsonString();
    EXPECT_EQ(ask([&](auto& helper, auto reply) { helper.executeSessionWithSessionJson(json, reply); }),
              R"({"error": "Nobody is signed in"})");
    EXPECT_FALSE(running->wantsStop);
    EXPECT_EQ(runner->nextSession(), nullptr);
    EXPECT_NE(logText().find("Helper: refuse session: nobody is signed in\n"), std::string::npos);
}

TEST_F(HelperServiceTest, ExecuteSessionWithTextThatIsNoSessionGetsAnErrorReplyAndChangesNothing)
{
    auto running = makeExecutor(makeSession("Old"), BlockExecutor::Phase::running);
    runner->setExecutor(running);
    auto withoutMode = makeSession("x");
    // The session keeps its start and end, so the missing mode is what gets it refused.
    withoutMode->mode.reset();
    // Three ways to fail: text that does not parse, valid JSON that is no object, and an object
    // without the mode.
    for (const auto& text : {std::string("not json"), std::string("[]"), withoutMode->toJsonString()}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ask([&](auto& helper, auto reply) { helper.executeSessionWithSessionJson(text, reply); }),
                  R"({"error": "Invalid session JSON"})");
    }
    EXPECT_FALSE(running->wantsStop);
    EXPECT_EQ(runner->nextSession(), nullptr);
}

TEST_F(HelperServiceTest, ReloadRequestsSetTheRunnerFlagsAndAskForASync)
{
    // The id sent plays no part in what is checked: the request raises a flag for the runner and
    // asks for no sync. The schedule request below does both, even with an empty id, taking the
    // count from 0 to 1.
    EXPECT_EQ(ask([](auto& helper, auto reply) { helper.reloadUserWithUserId("ignored", reply); }),
              R"({"error": "OK"})");
    EXPECT_TRUE(runner->userIdNeedsReload);
    EXPECT_EQ(syncRequests, 0);

    EXPECT_EQ(ask([](auto& helper, auto reply) { helper.reloadSessionScheduleWithUserId("", reply); }),
              R"({"error": "OK"})");
    EXPECT_TRUE(runner->scheduleManagerNeedsReload);
    EXPECT_EQ(syncRequests, 1);

    // Blocklist requests have no reply, so the sync count shows when each was served. Waiting for
    // 2 before sending the next keeps "first" ahead of "second"; the runner holds one pending id
    // and the later one replaces it.
    tell([](auto& helper) { helper.reloadBlocklistWithUuid("first"); }, [&] { return syncRequests == 2; });
    tell([](auto& helper) { helper.reloadBlocklistWithUuid("second"); }, [&] { return syncRequests == 3; });
    EXPECT_EQ(runner->blocklistNeedsReload(), "second");
    EXPECT_EQ(syncRequests, 3);

    tell([](auto& helper) { helper.synchronizeNow(); }, [&] { return syncRequests == 4; });
    EXPECT_EQ(syncRequests, 4);
}

TEST_F(HelperServiceTest, SettingsAreChangedByKnownKeysOfTheRightKindAndAlwaysSaved)
{
    const auto configFile = home.baseFolder() / "config.json";
    std::filesystem::create_directories(home.baseFolder());
    const auto saved = [&] {
        return fs::exists(configFile);
    };
    tell(
        [](auto& helper) {
            // The unknown key does not make the request fail: the two known settings are taken and
            // "other" is left out of the file.
            helper.setConfig({{"enableProxy", true}, {"language", "zh-Hans"}, {"other", 1}});
        },
        saved);
    auto written = nlohmann::json::parse(test::readFile(configFile));
    EXPECT_EQ(written["enableProxy"], true);
    EXPECT_EQ(written["language"], "zh-Hans");
    EXPECT_FALSE(written.contains("other"));

    // Wrong kinds change nothing, but the file is written all the same.
    std::filesystem::remove(configFile);
    // The file had to go first, because its existence is the sign that the request was served. As
    // it was gone, the values found in the new one come from the settings held in memory: still
    // true and "zh-Hans", not the text "false" or the number 7.
    tell([](auto& helper) { helper.setConfig({{"enableProxy", "false"}, {"language", 7}}); }, saved);
    written = nlohmann::json::parse(test::readFile(configFile));
    EXPECT_EQ(written["enableProxy"], true);
    EXPECT_EQ(written["language"], "zh-Hans");

    // This reply is JSON, which the waiter for text replies cannot take. The promise is shared
    // with the handler so that a late reply does not reach a destroyed local.
    auto config = std::make_shared<std::promise<nlohmann::json>>();
    HelperProxy::sendRequest([&](BrisktideHelperProtocol& helper) {
        helper.queryConfigWith([config](const nlohmann::json& value) { config->set_value(value); });
    });
    auto future = config->get_future();
    ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
    // The whole object is compared: the answer carries enableProxy and leaves out the language,
    // although that was saved too.
    EXPECT_EQ(future.get(), (nlohmann::json{{"enableProxy", true}}));
}

TEST_F(HelperServiceTest, ProcessRequestsActAtOnce)
{
    // The process keeps the page of an earlier test's home until the request is served.
    const auto blockedPage = "file://" + home.baseFolder().string() + "/html/blocked.html";
    // The blocked page's address is built from the base folder under the home, not from the bundle
    // path passed in, so the two are checked separately.
    tell([](auto& helper) { helper.initializeWithBundlePath("/somewhere/CalmoraHelper.app"); },
         [&] { return blockedPageUrl() == blockedPage; });
    EXPECT_EQ(helperBundlePath(), "/somewhere/CalmoraHelper.app");
    EXPECT_EQ(blockedPageUrl(), blockedPage);

    tell([](auto& helper) { helper.debugNotification(); },
         [&] {
             std::lock_guard lock(mutex);
             return !notifications.empty();
         });
    {
        std::lock_guard lock(mutex);
        // Comparing the whole list also shows that one request gives one notification.
        EXPECT_EQ(notifications, (std::vector<std::string>{"Calmora|Calmora has just blocked an app"}));
    }

    // The helper ends through its main loop, whose caller then logs that it exited.
    auto loopResult = std::async(std::launch::async, [this] { return loop->run(); });
    // The loop runs on another thread and may not have started when this arrives, so an exit asked
    // for early must still end it. The exit does not cut the connection at once: the version query
    // that tell() sends after it has to be answered.
    tell([](auto& helper) { helper.exitHelper(); });
    ASSERT_EQ(loopResult.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(loopResult.get(), 0);
    EXPECT_TRUE(runner->wantsQuit);
    EXPECT_NE(logText().find(": exit\n"), std::string::npos);
}

TEST_F(HelperServiceTest, EndpointOpensTheConnectionThatCarriesTheNotices)
{
    auto recorder = std::make_shared<test::AppNoticeRecorder>();
    // Plays the main program: a second listener, under the app's service name, that records the
    // notices it receives.
    LinkListener app{std::string(kAppServiceName), [](const std::string&) {
                     }};
    app.setDelegate(std::make_shared<test::AppNoticeDelegate>(recorder));
    std::string error;
    ASSERT_TRUE(app.resume(error)) << error;

    // Without the process-wide delegate (a helper not ready yet) the endpoint is dropped, and said so.
    tell([&](auto& helper) { helper.setAppEndpoint(app.endpoint()); });
    // The message has been handled by now, as tell() waited for the version reply behind it, so no
    // connection means dropped and not merely late.
    EXPECT_EQ(delegate->appConnection(), nullptr);
    EXPECT_NE(
        logText().find("Dropped an endpoint: the helper has no delegate yet: " + app.endpoint().socketPath),
        std::string::npos);
    // Nothing to send over: nothing is sent, nothing is logged.
    delegate->notifyScheduleChanged();

    DataSynchronizer synchronizer(DataSynchronizer::defaultEnvironment(), false);
    // This also makes the delegate the synchronizer's notifier, so notices from the synchronizer
    // travel over the same connection.
    setHelperDelegate(delegate, &synchronizer);
    EXPECT_EQ(synchronizer.notifier(), delegate);

    // Only a socket inside our runtime folder is taken: a listener elsewhere on the machine is not.
    test::TempDir elsewhere;
    // A socket that really listens, so that the refusal comes from where it lies and not from a
    // failed connection.
    platform::UnixSocketListener outside([](platform::UnixSocket&) {}, [](const std::string&) {});
    ASSERT_TRUE(outside.bindTo((elsewhere.path() / "app.sock").string(), error)) << error;
    outside.start();
    const auto runtimeFolder = fs::path(app.endpoint().socketPath).parent_path();
    // The second path goes out of the runtime folder and back in; where that folder is itself
    // named calmora, it leads to the app's own live socket, and it is refused all the same. The
    // others are an absolute path elsewhere, a bare file name and the folder itself.
    for (const auto& path :
         {outside.path(),
          (runtimeFolder / ".." / "calmora" / fs::path(app.endpoint().socketPath).filename()).string(),
          std::string("app.sock"), runtimeFolder.string()}) {
        SCOPED_TRACE(path);
        tell([&](auto& helper) { helper.setAppEndpoint(LinkEndpoint{path}); });
        EXPECT_EQ(delegate->appConnection(), nullptr);
        EXPECT_NE(logText().find("Refused an endpoint outside the runtime folder: " + path),
                  std::string::npos);
    }

    // No connection was made by the refused endpoints, so the condition starts out false and turns
    // true through this message alone.
    tell([&](auto& helper) { helper.setAppEndpoint(app.endpoint()); },
         [&] { return delegate->appConnection() != nullptr; });
    ASSERT_NE(delegate->appConnection(), nullptr);

    // The six notices go out through two routes, the delegate and the synchronizer, and must
    // arrive in the order sent. The durations 1500 and -1 are passed on unchanged.
    delegate->notifySessionStarted();
    delegate->notifySessionEnded(1500);
    delegate->notifySessionEnded(-1);
    synchronizer.notifier()->notifySessionHistoryChanged();
    delegate->notifyScheduleChanged();
    delegate->notifyBlocklistChanged();
    EXPECT_EQ(recorder->waitFor(6),
              (std::vector<std::string>{"sessionStarted", "sessionEndedWithDuration:1500",
                                        "sessionEndedWithDuration:-1", "sessionHistoryChanged",
                                        "scheduleChanged", "blocklistChanged"}));
    EXPECT_EQ(logText().find("XPC connection failed"), std::string::npos);

    // Once the main program is gone, the first notice that fails gives its connection up, said once;
    // later notices go nowhere (other than a session start, none tries its socket again within the
    // pause) until the program hands its endpoint again.
    app.invalidate();
    for (int attempt = 0; attempt < 3; ++attempt)
        delegate->notifyScheduleChanged();
    // The loss may be noticed after the sending call has returned, so it is waited for rather than
    // checked once.
    EXPECT_TRUE(eventually([&] { return delegate->appConnection() == nullptr; }));
    delegate->notifyScheduleChanged();
    const auto restartedRecorder = std::make_shared<test::AppNoticeRecorder>();
    LinkListener restarted{std::string(kAppServiceName), [](const std::string&) {
                           }};
    restarted.setDelegate(std::make_shared<test::AppNoticeDelegate>(restartedRecorder));
    ASSERT_TRUE(restarted.resume(error)) << error;
    tell([&](auto& helper) { helper.setAppEndpoint(restarted.endpoint()); },
         [&] { return delegate->appConnection() != nullptr; });
    delegate->notifyBlocklistChanged();
    // The restarted program receives just the new notice: the schedule changes sent while nobody
    // listened are not kept for it.
    EXPECT_EQ(restartedRecorder->waitFor(1), std::vector<std::string>{"blocklistChanged"});
    const auto log = logText();
    const auto failed = log.find("XPC connection failed: ");
    EXPECT_NE(failed, std::string::npos) << log;
    // Searching again from just past the first match shows that the failure was logged once,
    // however many notices were sent.
    EXPECT_EQ(log.find("XPC connection failed: ", failed + 1), std::string::npos) << log;
    restarted.invalidate();
}

} // namespace
