#include "network/DataSynchronizer.h"

#include "network/AccessRefused.h"
#include "network/HttpExchange.h"
#include "network/ServerRequest.h"
#include "platform/FreedMemory.h"
#include "platform/RunCatching.h"
#include "platform/SharedInstance.h"
#include "records/HelperLog.h"
#include "records/User.h"

#include <pthread.h>

namespace calmora {

std::optional<AtomicOptionalTime::TimePoint> AtomicOptionalTime::load() const
{
    const std::int64_t ticks = m_ticks.load();
    if (ticks == kAbsent)
        return std::nullopt;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(ticks)));
}

void AtomicOptionalTime::store(std::optional<TimePoint> value)
{
    if (!value) {
        m_ticks.store(kAbsent);
        return;
    }
    m_ticks.store(std::chrono::duration_cast<std::chrono::nanoseconds>(value->time_since_epoch()).count());
}

namespace {

platform::SharedInstance<DataSynchronizer>& sharedSynchronizer()
{
    static platform::SharedInstance<DataSynchronizer> slot;
    return slot;
}

} // namespace

std::shared_ptr<DataSynchronizer> DataSynchronizer::shared()
{
    return sharedSynchronizer().getOrMake(
        [] { return std::make_shared<DataSynchronizer>(defaultEnvironment(), true); });
}

void DataSynchronizer::setShared(std::shared_ptr<DataSynchronizer> synchronizer)
{
    sharedSynchronizer().set(std::move(synchronizer));
}

DataSynchronizer::Environment DataSynchronizer::defaultEnvironment()
{
    Environment environment;
    environment.now = [] {
        return Clock::now();
    };
    environment.currentUser = [](bool reload) {
        const std::shared_ptr<User> user = User::current();
        UserSnapshot snapshot;
        if (!user)
            return snapshot;
        if (reload && !user->userId().empty())
            user->loadUser(user->userId());
        snapshot.userId = user->userId();
        // From the id just read, so id and folder always name the same account.
        snapshot.userFolder = User::userFolderFor(snapshot.userId).value_or(std::string());
        if (const auto token = user->token())
            snapshot.accessToken = token->accessToken();
        return snapshot;
    };
    environment.log = [](const std::string& message) {
        HelperLog::log(message);
    };
    return environment;
}

DataSynchronizer::DataSynchronizer(Environment environment, bool startLoop)
    : m_environment(std::move(environment))
{
    Environment production = defaultEnvironment();
    if (!m_environment.now)
        m_environment.now = std::move(production.now);
    const bool usesCurrentUser = !m_environment.currentUser;
    if (usesCurrentUser)
        m_environment.currentUser = std::move(production.currentUser);
    if (!m_environment.log)
        m_environment.log = std::move(production.log);

    if (!m_environment.server)
        m_sharedServer = ServerRequest::shared();
    if (startLoop) {
        // At exit the destructor waits for a running pass, and function-local statics are destroyed in
        // the reverse order of their creation: create the shared user before this instance is
        // complete, so that it outlives it. The client is held by this instance itself.
        if (usesCurrentUser)
            User::current();
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "sync");
            runLoop();
        });
    }
}

DataSynchronizer::~DataSynchronizer()
{
    quit();
}

void DataSynchronizer::quit()
{
    {
        std::lock_guard lock(m_sleepMutex);
        wantsQuit = true;
    }
    m_sleepWake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void DataSynchronizer::setNotifier(std::shared_ptr<SyncNotifier> notifier)
{
    std::lock_guard lock(m_notifierMutex);
    m_notifier = std::move(notifier);
}

std::shared_ptr<SyncNotifier> DataSynchronizer::notifier() const
{
    std::lock_guard lock(m_notifierMutex);
    return m_notifier;
}

void DataSynchronizer::sleepFor(std::chrono::milliseconds duration)
{
    if (m_environment.sleep) {
        m_environment.sleep(duration);
        return;
    }
    std::unique_lock lock(m_sleepMutex);
    m_sleepWake.wait_for(lock, duration, [this] { return wantsQuit.load(); });
}

void DataSynchronizer::waitForRequest(std::optional<TimePoint> until)
{
    if (m_environment.waitForRequest) {
        m_environment.waitForRequest(until);
        return;
    }
    const auto wanted = [this] {
        return wantsQuit.load() || needsSync.load();
    };
    std::unique_lock lock(m_sleepMutex);
    if (!until) {
        m_sleepWake.wait(lock, wanted);
        return;
    }
    // On the wall clock, which goes on while the machine sleeps: an interval that ended meanwhile is
    // noticed at wake-up.
    const auto left = *until - m_environment.now();
    m_sleepWake.wait_until(lock, Clock::now() + left, wanted);
}

void DataSynchronizer::wake()
{
    // Taking the lock orders this with a waiter between its look at the flags and its sleep.
    {
        std::lock_guard lock(m_sleepMutex);
    }
    m_sleepWake.notify_all();
}

void DataSynchronizer::runLoop()
{
    while (!wantsQuit)
        runLoopIteration();
}

void DataSynchronizer::runLoopIteration()
{
    if (needsSync) {
        // A pass that throws (a store it cannot read, memory) ends there; the loop asks again later.
        const bool finished = platform::runCatching(
            [this] {
                sync();
                return true;
            },
            [this](const std::string& line) { log(line); }, "Sync pass");
        isSyncing = false;
        // A pass may have read replies of many MiB; one that threw has not handed their pages back.
        if (!finished)
            platform::returnFreedMemory();
        // Requests made during the pass lead to one more pass after this pause, however many came.
        sleepFor(std::chrono::seconds(1));
        return;
    }
    const auto last = lastSyncTime.load();
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(syncInterval.load()));
    if (!last || m_environment.now() - *last < interval)
        waitForRequest(last ? std::optional(*last + interval) : std::nullopt);
    // Read again: a request may have cleared it meanwhile.
    if (const auto stamped = lastSyncTime.load(); stamped && m_environment.now() - *stamped >= interval)
        needsSync = true;
}

void DataSynchronizer::sync()
{
    needsSync = false;

    const UserSnapshot user = m_environment.currentUser(m_reloadUserFirst.exchange(false));
    if (user.userId.empty())
        return;
    if (!user.accessToken) {
        log("Failed to get accessToken");
        return;
    }
    const std::string& accessToken = *user.accessToken;
    const TimePoint passStart = m_environment.now();
    // The pass's requests go one after another to the same servers: one connection each.
    const ReusedConnections connections;

    isSyncing = true;
    for (auto* counter :
         {&numUploadedItems, &numDownloadedItems, &numUploadedSchedules, &numDownloadedSchedules,
          &numDeletedSchedules, &numUploadedBlocklists, &numDownloadedBlocklists})
        *counter = 0;

    try {
        if (syncSessions)
            synchronizeSessions(user.userId, accessToken, passStart);
        if (syncSchedules)
            synchronizeSchedules(user.userId, accessToken);
        if (syncBlocklists)
            synchronizeBlocklists(accessToken, user.userFolder);
    } catch (const AccessRefused& refused) {
        // The main program refreshes tokens and stores them in the user's file; read it again next time
        // rather than send a token that is known to fail.
        log(std::string("Sync stopped, access token refused: ") + refused.what());
        m_reloadUserFirst = true;
    }

    lastSyncTime = m_environment.now() + std::chrono::seconds(10);
    isSyncing = false;
    // The replies the pass read are gone: their pages go back before the pass tells its end.
    platform::returnFreedMemory();

    const auto summary = [this](const char* kind, int uploaded, int downloaded) {
        if (uploaded > 0 || downloaded > 0)
            log(std::string("Sync ") + kind + ". upload " + std::to_string(uploaded) + ", download " +
                std::to_string(downloaded));
    };
    summary("sessions", numUploadedItems, numDownloadedItems);
    summary("schedules", numUploadedSchedules, numDownloadedSchedules);
    summary("blocklists", numUploadedBlocklists, numDownloadedBlocklists);
}

ServerRequest& DataSynchronizer::server() const
{
    return m_environment.server ? *m_environment.server : *m_sharedServer;
}

void DataSynchronizer::log(const std::string& message) const
{
    if (m_environment.log)
        m_environment.log(message);
}

void DataSynchronizer::runPhase(const std::function<void()>& work, const std::atomic<int>& downloaded,
                                void (SyncNotifier::*notice)())
{
    const auto announce = [&] {
        if (downloaded > 0) {
            if (const auto target = notifier())
                (target.get()->*notice)();
        }
    };
    try {
        work();
    } catch (const AccessRefused&) {
        announce();
        throw;
    }
    announce();
}

} // namespace calmora
