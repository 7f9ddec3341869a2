/*
 * Lets tests run a BlockExecutorContainer on a manual clock and check what it asked for as an
 * ordered list of short texts. SetUp signs in a user and stores a blocklist, then a test calls
 * makeRunner, which wires the fakes and callbacks to the fixture's event log. The test drives the
 * runner and compares what take() returns, while settings, history and log text are read back
 * through the real record classes. The fakes hold references to the log and the callbacks capture
 * the fixture, so both have to outlive the runner.
 */
#pragma once

// Stand-ins for what the block engine reaches outside the process (browsers, system proxy, the
// process hider, notices), each writing what it was asked into one shared event list.
#include "block/BlockExecutorContainer.h"
#include "blocklists/BlocklistManager.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace calmora::test {

class EventLog {
public:
    void add(std::string event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    std::vector<std::string> take()
    {
        // Reading also empties the list under the same lock, so no event is lost or seen twice: a
        // second take() returns only what was added since the first.
        std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// A set iterates in sorted order, so the text doesn't depend on insertion order: {"b", "a"} gives
// "a,b", and an empty set gives "".
inline std::string joined(const std::set<std::string>& texts)
{
    std::string text;
    for (const auto& entry : texts)
        text += (text.empty() ? "" : ",") + entry;
    return text;
}

class RecordingWebsiteBlocking final : public WebsiteBlocking {
public:
    explicit RecordingWebsiteBlocking(EventLog& events) : m_events(events) {}
    void check(const std::optional<std::vector<std::string>>& browsers) override
    {
        // No value and an empty list both end up as "websites[]", so the event can't tell them
        // apart.
        std::string text;
        for (const auto& browser : browsers.value_or(std::vector<std::string>{}))
            text += (text.empty() ? "" : ",") + browser;
        m_events.add("websites[" + text + "]");
    }
    void updateLists(const BlocklistPtr& blocklist, const BlocklistPtr&) override
    {
        // Only the first list is recorded; a null one reads "none".
        m_events.add("website lists " + (blocklist ? blocklist->name : std::string("none")));
    }
    bool writePacFile() override
    {
        m_events.add("pac");
        return true;
    }
    void sessionStored() override { m_events.add("session stored"); }
    void sessionEnded() override { m_events.add("session ended"); }

private:
    EventLog& m_events;
};

class RecordingProxyControl final : public ProxyControl {
public:
    explicit RecordingProxyControl(EventLog& events) : m_events(events) {}
    std::string currentNetworkService() override { return "Wired"; }
    bool setupProxy(const std::optional<std::string>& service) override
    {
        // A missing service is written as "-", which keeps it apart from a named one such as
        // "Wired".
        m_events.add("setupProxy " + service.value_or("-"));
        return true;
    }
    void unsetProxy(const std::optional<std::string>& service) override
    {
        m_events.add("unsetProxy " + service.value_or("-"));
    }

private:
    EventLog& m_events;
};

// A temporary home with a signed-in user, fresh settings and log, and a runner whose outside parts
// all write into `events`. The hider reports `hideResult` on every scan.
class BlockEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Configuration::setShared(nullptr);
        HelperLog::resetForTesting();
        HelperLog::setup("helper");
        // Has to come before the blocklist is saved, because the folder it goes into is taken from
        // the current user.
        signIn("auth0|ada");
        // The blocklist the sessions of these tests run: it blocks nothing until a test says so.
        BlocklistManager(*User::current()->userFolder(), false).saveBlocklist(Blocklist("work-list", "Work"));
    }
    void TearDown() override
    {
        // The runner goes first, while the user, log and settings it may use are still in place.
        runner.reset();
        User::setCurrent(nullptr);
        HelperLog::resetForTesting();
        Configuration::setShared(nullptr);
    }

    void signIn(const std::string& userId)
    {
        User::writeCurrentUserId(userId);
        auto user = std::make_shared<User>(userId);
        user->saveUser();
        User::setCurrent(user);
    }

    BlockExecutorEnvironment executorEnvironment()
    {
        BlockExecutorEnvironment environment;
        environment.clock = &clock;
        environment.services.makeWebsiteBlocking = [this](const BlocklistPtr& blocklist,
                                                          const BlocklistPtr&) {
            // Runs before the event below is added, so whatever a test's hook logs comes ahead of
            // "website blocker".
            if (whileMakingExecutor)
                whileMakingExecutor();
            events.add("website blocker " + (blocklist ? blocklist->name : std::string("none")));
            return std::make_unique<RecordingWebsiteBlocking>(events);
        };
        environment.services.proxyControl = proxyControl;
        environment.hideApplications = [this](const std::set<std::string>& names,
                                              const std::set<std::string>&) {
            events.add("hide[" + joined(names) + "]");
            // Guards hideResult only; a test that changes it while a runner may be scanning must
            // hold hideMutex too.
            std::lock_guard lock(hideMutex);
            return hideResult;
        };
        environment.postBlockedNotification = [this] {
            events.add("notice");
        };
        environment.requestSync = [this] {
            events.add("sync");
        };
        return environment;
    }

    // A second call builds the new runner before the old one is destroyed, and references returned
    // earlier then dangle.
    BlockExecutorContainer& makeRunner()
    {
        BlockExecutorContainer::Environment environment;
        environment.executor = executorEnvironment();
        // Returns at once whatever time it is given, so no real time passes; the manual clock
        // moves only when told to.
        environment.sleep = [](std::optional<platform::TimePoint>) {
        };
        environment.notifySessionStarted = [this] {
            events.add("sessionStarted");
        };
        environment.notifySessionEnded = [this](std::int64_t duration) {
            events.add("sessionEnded " + std::to_string(duration));
        };
        environment.requestSync = [this](bool full) {
            // A partial sync reads "sync", the same text as the executor's own request.
            events.add(full ? "full sync" : "sync");
        };
        runner = std::make_unique<BlockExecutorContainer>(std::move(environment));
        return *runner;
    }

    BlockSessionPtr session(const std::string& mode, platform::TimePoint start, std::chrono::seconds length)
    {
        auto made = std::make_shared<BlockSession>();
        made->mode = mode;
        made->startTime = start;
        // A start of 10:00 with a length of 25 minutes ends at 10:25.
        made->endTime = start + length;
        return made;
    }

    std::vector<SessionHistoryItem> history(const std::string& userId)
    {
        return SessionHistory(userId, true).query(std::nullopt, std::nullopt);
    }
    std::string logText() { return readFile(*HelperLog::logFilePath()); }
    BlockSessionPtr storedRunningSession()
    {
        const auto stored = Configuration::load();
        return stored.runningSession;
    }

    TempHome home;
    platform::ManualClock clock{std::chrono::sys_days{std::chrono::year{2026} / 5 / 6} +
                                std::chrono::hours(10)};
    // Declared before proxyControl and runner: members are destroyed in reverse order, so the log
    // outlasts both.
    EventLog events;
    // What the executors change the desktop's proxy setting with.
    std::shared_ptr<ProxyControl> proxyControl = std::make_shared<RecordingProxyControl>(events);
    std::mutex hideMutex;
    std::set<std::string> hideResult;
    std::function<void()> whileMakingExecutor;
    std::unique_ptr<BlockExecutorContainer> runner;
};

} // namespace calmora::test
