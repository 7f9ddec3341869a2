/*
 * Runs focus sessions one at a time on a thread of its own, while other threads leave requests in
 * fields under m_mutex or in atomic flags. The runner works in passes: it applies requests, ticks
 * the current executor and, once there is none, starts the next session from a request, an
 * unfinished session in the settings or a schedule, in that order. Between passes it sleeps a
 * second while work is pending, else until a schedule starts or it is woken. Where both are
 * needed, m_requestMutex is locked before m_mutex, and the settings are not entered while m_mutex
 * is held.
 */
#include "block/BlockExecutorContainer.h"

#include "block/LogDateText.h"
#include "block/RequestedSessionFile.h"
#include "helperlink/ConsoleHelperDelegate.h"
#include "network/DataSynchronizer.h"
#include "platform/RunCatching.h"
#include "platform/SharedInstance.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "records/SessionScheduleManager.h"
#include "records/UnrecordedSessions.h"
#include "records/User.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace calmora {

namespace {

std::optional<std::string> optionalUserId(const std::string& userId)
{
    return userId.empty() ? std::nullopt : std::optional(userId);
}

std::vector<SessionSchedule> activeSchedulesOf(const std::string& userId)
{
    if (userId.empty())
        return {};
    return SessionScheduleManager(userId, true).activeSchedules();
}

} // namespace

namespace {

platform::SharedInstance<BlockExecutorContainer>& sharedContainer()
{
    static platform::SharedInstance<BlockExecutorContainer> slot;
    return slot;
}

} // namespace

std::shared_ptr<BlockExecutorContainer> BlockExecutorContainer::shared()
{
    return sharedContainer().getOrMake([] {
        Environment environment;
        environment.executor.services = helperBlockEngineServices(nullptr, nullptr);
        return std::make_shared<BlockExecutorContainer>(std::move(environment));
    });
}

void BlockExecutorContainer::setShared(std::shared_ptr<BlockExecutorContainer> container)
{
    sharedContainer().set(std::move(container));
}

BlockExecutorContainer::BlockExecutorContainer(Environment environment)
    : m_environment(std::move(environment))
{
    // Has to be settled before withDefaults() below, which would fill an empty callback with one
    // that posts the notice straight from the tick. Here the tick just calls request() on the
    // poster. Each executor gets a copy of this callback with a bare pointer in it, so it may be
    // called only while the container lives.
    if (!m_environment.executor.postBlockedNotification) {
        auto show = m_environment.showBlockedNotice;
        if (!show)
            show = [notifier = m_environment.executor.services.notifier] {
                if (notifier)
                    postBlockedNotification(*notifier);
            };
        m_notices = std::make_unique<NoticePoster>(std::move(show));
        m_environment.executor.postBlockedNotification = [notices = m_notices.get()] {
            notices->request();
        };
    }
    m_environment.executor = m_environment.executor.withDefaults();
    // The default sleep ends on wake(), on requestQuit() or when `until` has passed; with nullopt
    // it waits for one of the two calls.
    if (!m_environment.sleep)
        m_environment.sleep = [this](std::optional<platform::TimePoint> until) {
            std::unique_lock lock(m_mutex);
            const auto woken = [this] {
                return wantsQuit.load() || m_woken;
            };
            if (until) {
                // On the wall clock, which goes on while the machine sleeps: a schedule that started
                // meanwhile is started at wake-up.
                const auto left = *until - m_environment.executor.now();
                // `left` is measured on the executor's clock, which can be a replaced one, and
                // then added to the system clock. If `until` is one second after now(), the wait
                // lasts one second whatever the two clocks show.
                m_wake.wait_until(lock, std::chrono::system_clock::now() + left, woken);
            } else {
                m_wake.wait(lock, woken);
            }
            // Cleared after the wait and not before it, so a wake() that came during the pass is
            // still set when the next sleep begins and ends it at once.
            m_woken = false;
        };
    if (!m_environment.notifySessionStarted)
        m_environment.notifySessionStarted = [] {
            if (const auto delegate = helperDelegate())
                delegate->notifySessionStarted();
        };
    if (!m_environment.notifySessionEnded)
        m_environment.notifySessionEnded = [](std::int64_t duration) {
            if (const auto delegate = helperDelegate())
                delegate->notifySessionEnded(duration);
        };
    if (!m_environment.requestSync)
        m_environment.requestSync = [](bool full) {
            const auto synchronizer = DataSynchronizer::shared();
            // The old sync time is dropped before the flag is raised, so a synchronizer that sees
            // the flag does not still find the old time.
            if (full)
                synchronizer->lastSyncTime = std::nullopt;
            synchronizer->needsSync = true;
        };
}

BlockExecutorContainer::~BlockExecutorContainer()
{
    stopAndJoin();
}

void BlockExecutorContainer::start()
{
    if (m_thread.joinable())
        return;
    // On Linux the nice value belongs to a single thread, so passing the thread's own id lowers
    // the runner and leaves the helper's other threads as they are. An exception that leaves run()
    // is caught here, as it would otherwise end the whole process.
    m_thread = std::thread([this] {
        // Linux keeps 15 characters of a thread's name.
        pthread_setname_np(pthread_self(), "BlockExecutorCo");
        // A background job: the desktop goes first.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        platform::runCatching([this] { run(); }, HelperLog::log, "The session runner");
    });
}

void BlockExecutorContainer::stopAndJoin()
{
    requestQuit();
    // A thread cannot join itself, so a call from the runner's own thread just asks for the quit
    // and leaves the joining to another thread.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void BlockExecutorContainer::releaseExecutor()
{
    BlockExecutorPtr running;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock but waited for outside it, so requests from other threads are
        // not held up while website checks finish.
        running = std::move(m_executor);
    }
    if (running)
        running->finishChecks();
}

void BlockExecutorContainer::run()
{
    auto& server = *m_environment.executor.services.localFileServer;
    // A server that fails to start is logged and nothing more: sessions still run and applications
    // are still hidden.
    if (const auto error = server.start())
        HelperLog::log("Failed to start server: " + *error);
    // A proxy configuration left on by a helper that ended during a session stays on only while that
    // session is resumed; without one it goes off now.
    if (!Configuration::shared().runningSession)
        m_environment.executor.services.proxyControl->switchOffLeftOver();
    const auto userId = User::current()->userId();
    HelperLog::log("blockExecutorContainer started for user " + userId);
    m_schedules = activeSchedulesOf(userId);
    // Sessions that ended while the history could not take their rows.
    recordUnrecordedSessions();
    recordEndedSession();
    restoreRequestedSession();
    // A quit asked for before the loop began is kept: the helper is on its way out.
    m_environment.requestSync(true);
    while (!wantsQuit) {
        // A pass that throws ends there; the next one comes a second later.
        const bool passed = platform::runCatching(
            [this] {
                runPass();
                return true;
            },
            HelperLog::log, "A session pass");
        // The default sleep would return at once on a quit, but a replaced one need not look at
        // wantsQuit.
        if (wantsQuit)
            break;
        m_environment.sleep(nextPassTime(!passed));
    }
    // The last chance before a restart would resume a session that has ended.
    saveEndedSession(true);
    // A session still running is resumed at the next start with what it has counted: the counts are
    // written as they change, and once more here should a write have failed meanwhile.
    if (executor())
        Configuration::updateAndSave([](Configuration&) {});
    server.stop();
}

// The order of steps matters. The user is reloaded before the schedules because reloadUser()
// raises the schedule flag, which this same pass then takes. When runExecutorStep() ends a session
// the executor is gone by the check further down, so a waiting request starts in the same pass.
void BlockExecutorContainer::runPass()
{
    saveEndedSession(false);
    // The flag is cleared before the work, so a request that arrives during the reload raises it
    // again and gets a pass of its own.
    if (userIdNeedsReload.exchange(false))
        reloadUser();
    if (const auto running = executor())
        runExecutorStep(running);
    if (scheduleManagerNeedsReload.exchange(false))
        reloadSchedules();
    if (m_requestUnreadable)
        restoreRequestedSession();
    if (executor())
        return;
    // Reached only with no executor, since a running session may be using the proxy setting that
    // this would switch off.
    const auto& proxyControl = m_environment.executor.services.proxyControl;
    if (proxyControl->putBackWaits())
        proxyControl->switchOffLeftOver();
    startNextSession();
}

// Gives the time of the next pass, or nullopt to sleep until woken. Idle at 08:30 with schedules
// starting at 09:00 and 14:00 it gives 09:00; with no schedules it gives nullopt. A running
// session gives now plus one second, which is what makes tick() run about once a second.
std::optional<platform::TimePoint> BlockExecutorContainer::nextPassTime(bool passFailed) const
{
    const auto now = m_environment.executor.now();
    const auto inASecond = now + std::chrono::seconds(1);
    // What could not be done for a moment is tried again on the next pass.
    const bool retrying =
        m_unsavedEnd || m_requestUnreadable || m_environment.executor.services.proxyControl->putBackWaits();
    if (passFailed || executor() || retrying)
        return inASecond;
    std::optional<platform::TimePoint> next;
    for (const auto& schedule : m_schedules) {
        const auto start = schedule.nextActiveTime(now);
        if (start && (!next || *start < *next))
            next = start;
    }
    // A schedule active now without its session: the start failed, so it is tried again.
    if (next && *next <= now)
        return inASecond;
    return next;
}

void BlockExecutorContainer::reloadUser()
{
    std::optional<std::string> requested;
    {
        std::lock_guard lock(m_mutex);
        // Taken out as it is read, so a later reload without an id does not load this user again.
        requested = std::exchange(m_userIdToLoad, std::nullopt);
    }
    std::shared_ptr<User> user;
    std::string userId;
    // An id in the request is used only if it names a user folder; a refused one leaves the
    // current user and the schedules untouched. With no id, or an empty one, the id comes from
    // readCurrentUserId().
    if (requested && !requested->empty()) {
        if (!User::userFolderFor(*requested)) {
            HelperLog::log("reload userId refused: \"" + *requested + "\" names no user folder");
            return;
        }
        userId = *requested;
        user = std::make_shared<User>(userId);
        user->loadUser(userId);
    } else {
        userId = User::readCurrentUserId();
        user = std::make_shared<User>(userId);
        user->loadUser(userId);
    }
    // Made current only once loaded, so other threads do not get a half-loaded user. A session
    // under way is still recorded for the user its executor noted when it was made.
    User::setCurrent(user);
    HelperLog::log("reload userId: " + userId);
    m_environment.requestSync(true);
    scheduleManagerNeedsReload = true;
}

void BlockExecutorContainer::reloadSchedules()
{
    m_schedules = activeSchedulesOf(User::current()->userId());
}

void BlockExecutorContainer::runExecutorStep(const BlockExecutorPtr& running)
{
    // Done before the tick so that this tick already blocks by the new lists. The request is used
    // up even when the executor finds that the uuid is not its own list's.
    if (const auto uuid = takeBlocklistNeedsReload())
        running->reloadBlocklist(*uuid);
    running->tick();
    if (!running->wantsStop)
        return;
    // Ends the session in the settings and history; the lines after it still need `running`, which
    // keeps the executor and its session alive once clearExecutor() has let go of them.
    running->stop();
    std::int64_t duration = -1;
    std::string sessionId;
    Configuration::update([&](Configuration&) {
        duration = running->session->actualDuration();
        sessionId = running->session->sessionId;
    });
    // Until "config.json" says the session has ended, a restart would resume it.
    if (const auto failure = Configuration::unsavedReason()) {
        HelperLog::log("Failed to save the end of session " + sessionId + ": " + *failure +
                       "; trying again on every pass");
        m_unsavedEnd = sessionId;
    }
    clearExecutor(running);
    m_environment.notifySessionEnded(duration);
}

// Tries again to write settings that could not be saved when a session ended. m_unsavedEnd holds
// just the id for the log and marks the retry as due; while it is set, nextPassTime() keeps the
// passes one second apart. `exiting` only adds a log line for a failure that no later pass will
// follow.
void BlockExecutorContainer::saveEndedSession(bool exiting)
{
    if (!m_unsavedEnd)
        return;
    if (const auto failure = Configuration::saveUnsaved()) {
        if (exiting)
            HelperLog::log("Failed to save the end of session " + *m_unsavedEnd +
                           " before exiting: " + *failure);
        return;
    }
    HelperLog::log("Saved the end of session " + *m_unsavedEnd);
    m_unsavedEnd.reset();
}

void BlockExecutorContainer::startNextSession()
{
    BlockSessionPtr session;
    {
        std::lock_guard lock(m_mutex);
        if (m_executor)
            return;
        session = std::exchange(m_nextSession, nullptr);
        // From here until the executor is published, neither m_nextSession nor m_executor shows
        // the session. m_starting tells other threads that one is on its way, and a stop asked for
        // meanwhile is kept in m_stopWhileStarting.
        m_starting = true;
        m_stopWhileStarting = false;
    }
    // The request's id, read while the session is still ours alone.
    std::optional<std::string> requestedId;
    if (session)
        requestedId = session->sessionId;
    if (!session)
        session = resumeLastSession();
    if (!session)
        session = nextScheduledSession();
    if (!session) {
        std::lock_guard lock(m_mutex);
        m_starting = false;
        return;
    }
    // Has to come before start(), which puts the new session in the place of the stored one in the
    // settings.
    recordReplacedSession(*session);
    auto made = std::make_shared<BlockExecutor>(session, true, true, m_environment.executor);
    {
        // The executor is published, the kept stop applied and m_starting cleared under one lock,
        // so a stop request finds either the flag or the executor and is not lost between them.
        std::lock_guard lock(m_mutex);
        m_executor = made;
        if (m_stopWhileStarting)
            made->wantsStop = true;
        m_starting = false;
    }
    made->start();
    // The request's file goes only after start() has stored the session as the running one. A
    // helper that ends in between finds the session in both places, and restoreRequestedSession()
    // sorts that out by its id.
    if (requestedId)
        forgetStartedRequest(*requestedId);
    m_environment.notifySessionStarted();
}

void BlockExecutorContainer::forgetStartedRequest(const std::string& sessionId)
{
    std::lock_guard request(m_requestMutex);
    // A newer request may have replaced the file while this session was starting; its id then
    // differs and the file has to stay.
    if (m_requestOnDisk != sessionId)
        return;
    forgetRequestedSession();
    m_requestOnDisk.reset();
}

void BlockExecutorContainer::restoreRequestedSession()
{
    std::lock_guard request(m_requestMutex);
    // A request taken since the helper started has replaced whatever the file held.
    if (nextSession()) {
        m_requestUnreadable = false;
        return;
    }
    auto read = readRequestedSession();
    if (read.unreadable) {
        // exchange() gives the earlier value, so the failure is logged once and not on every pass
        // that reads the file again.
        if (!m_requestUnreadable.exchange(true))
            HelperLog::log("Failed to read requested session: " + *read.unreadable +
                           "; it is read again on every pass");
        return;
    }
    m_requestUnreadable = false;
    auto session = std::move(read.session);
    if (!session)
        return;
    // The file outlives its session's start when removing it failed then: a session that runs, or has
    // ended and waits to be recorded, or is recorded, is not run again.
    bool inTheSettings = false;
    Configuration::update([&](Configuration& configuration) {
        inTheSettings =
            configuration.runningSession && configuration.runningSession->sessionId == session->sessionId;
    });
    const bool recorded =
        !inTheSettings && isRecordedOrKept(session->sessionId, User::current()->recordsUserId());
    if (recorded)
        HelperLog::log("Requested session " + session->sessionId + " has run already; it is not run again");
    if (inTheSettings || recorded) {
        forgetRequestedSession();
        return;
    }
    // Marks the session as one already begun. BlockExecutor::start() then keeps this start, and if
    // the planned end has passed it takes that end as the actual one. A request for 09:00 to 10:00
    // taken up at 10:30 is thus recorded as one hour.
    if (!session->actualStartTime)
        session->actualStartTime = session->startTime;
    HelperLog::log("Take up requested session " + session->sessionId);
    m_requestOnDisk = session->sessionId;
    handOver(std::move(session));
}

// Closes and records the stored session that the new one is about to displace. When a session is
// resumed, the stored one has the same id and nothing is done.
void BlockExecutorContainer::recordReplacedSession(const BlockSession& replacement)
{
    BlockSessionPtr stored;
    const auto now = m_environment.executor.now();
    Configuration::update([&](Configuration& configuration) {
        if (!configuration.runningSession || configuration.runningSession->sessionId == replacement.sessionId)
            return;
        stored = std::exchange(configuration.runningSession, nullptr);
        // One that ended keeps its end; one that did not ran until the helper went down, at the latest
        // until its planned end.
        if (stored->actualEndTime)
            return;
        // The end is the earlier of now and the planned end: with a planned end of 10:00, a
        // replacement at 10:20 gives 10:00 and one at 09:50 gives 09:50.
        auto end = now;
        if (stored->endTime && *stored->endTime < now)
            end = *stored->endTime;
        if (!stored->actualStartTime)
            stored->actualStartTime = stored->startTime;
        stored->actualEndTime = end;
    });
    if (!stored)
        return;
    HelperLog::log("Record last session " + stored->sessionId + " before starting a new one");
    if (!BlockExecutor::recordInHistory(*stored, User::current()->recordsUserId()))
        HelperLog::log(
            "Session " + stored->sessionId +
            " could be neither recorded nor kept, and the new session takes its place in config.json");
    // "config.json" is written again when the new session starts.
    m_environment.requestSync(false);
}

void BlockExecutorContainer::recordEndedSession()
{
    BlockSessionPtr ended;
    Configuration::update([&](Configuration& configuration) {
        // Copied under the settings' lock, so the history can be written afterwards without
        // holding it.
        if (configuration.runningSession && configuration.runningSession->actualEndTime)
            ended = std::make_shared<BlockSession>(*configuration.runningSession);
    });
    if (!ended)
        return;
    if (!BlockExecutor::recordInHistory(*ended, User::current()->recordsUserId())) {
        HelperLog::log("Session " + ended->sessionId +
                       " could be neither recorded nor kept: it stays in config.json");
        return;
    }
    HelperLog::log("Recorded session " + ended->sessionId + " that ended before the helper last stopped");
    // Cleared only once the row is written or kept. The stored session is compared by id, as
    // `ended` is a copy and its pointer would not match.
    Configuration::updateAndSave([&](Configuration& configuration) {
        if (configuration.runningSession && configuration.runningSession->sessionId == ended->sessionId)
            configuration.runningSession = nullptr;
    });
    m_environment.requestSync(false);
}

// Hands back the very object held in the settings, not a copy, so what the executor changes in it
// is what gets saved. Its actual start is already set if it ran before, and start() leaves that
// alone.
BlockSessionPtr BlockExecutorContainer::resumeLastSession()
{
    BlockSessionPtr stored;
    std::optional<platform::TimePoint> startTime;
    std::optional<platform::TimePoint> endTime;
    Configuration::update([&](Configuration& configuration) {
        // One that ended is not run again: it waits there to be recorded.
        if (configuration.runningSession && !configuration.runningSession->actualEndTime)
            stored = configuration.runningSession;
        if (stored) {
            startTime = stored->startTime;
            endTime = stored->endTime;
        }
    });
    if (stored && startTime && endTime)
        HelperLog::log("Try to resume from last session " + logDateText(*startTime) + " to " +
                       logDateText(*endTime));
    return stored;
}

BlockSessionPtr BlockExecutorContainer::nextScheduledSession()
{
    const auto now = m_environment.executor.now();
    const auto active = std::find_if(m_schedules.begin(), m_schedules.end(),
                                     [&](const SessionSchedule& schedule) { return schedule.isActive(now); });
    if (active == m_schedules.end())
        return nullptr;
    auto session = std::make_shared<BlockSession>(active->makeSession(now));
    // A one-off schedule is marked deleted and dropped from the list at once; otherwise it would
    // still be active after its session was stopped early and would start again. The erase comes
    // last because it invalidates `active`.
    if (!active->recurring) {
        SessionScheduleManager(optionalUserId(User::current()->userId()), false).markDeleted(active->uuid);
        m_schedules.erase(active);
    }
    return session;
}

BlockExecutorPtr BlockExecutorContainer::executor() const
{
    std::lock_guard lock(m_mutex);
    return m_executor;
}

void BlockExecutorContainer::setExecutor(BlockExecutorPtr executor)
{
    std::lock_guard lock(m_mutex);
    m_executor = std::move(executor);
}

// Clears the slot only if it still holds `expected`. A query or stop request may have dropped the
// stopped executor already, and then this returns false and changes nothing.
bool BlockExecutorContainer::clearExecutor(const BlockExecutorPtr& expected)
{
    std::lock_guard lock(m_mutex);
    if (m_executor != expected)
        return false;
    m_executor.reset();
    return true;
}

BlockSessionPtr BlockExecutorContainer::nextSession() const
{
    std::lock_guard lock(m_mutex);
    return m_nextSession;
}

void BlockExecutorContainer::setNextSession(BlockSessionPtr session)
{
    std::lock_guard lock(m_mutex);
    m_nextSession = std::move(session);
}

// The idle check and the taking share one lock, so no executor can appear between them.
BlockSessionPtr BlockExecutorContainer::takeNextSessionIfIdle()
{
    std::lock_guard lock(m_mutex);
    if (m_executor)
        return nullptr;
    return std::exchange(m_nextSession, nullptr);
}

std::optional<std::string> BlockExecutorContainer::blocklistNeedsReload() const
{
    std::lock_guard lock(m_mutex);
    return m_blocklistNeedsReload;
}

void BlockExecutorContainer::setBlocklistNeedsReload(std::optional<std::string> uuid)
{
    std::lock_guard lock(m_mutex);
    m_blocklistNeedsReload = std::move(uuid);
}

std::optional<std::string> BlockExecutorContainer::takeBlocklistNeedsReload()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_blocklistNeedsReload, std::nullopt);
}

// Gives nullopt when the request was taken and the reason as text when it could not be kept on
// disk, in which case the running session goes on too.
std::optional<std::string> BlockExecutorContainer::acceptSession(BlockSessionPtr session)
{
    // On disk before the request is answered; the lock keeps the file and `nextSession` on the same
    // request when two arrive at once. One that cannot be kept leaves the request before it in place.
    std::lock_guard request(m_requestMutex);
    if (session) {
        if (auto failure = keepRequestedSession(*session))
            return failure;
        m_requestOnDisk = session->sessionId;
        // The file holds this request now, whatever it held that could not be read.
        m_requestUnreadable = false;
    } else {
        m_requestOnDisk.reset();
    }
    handOver(std::move(session));
    return std::nullopt;
}

void BlockExecutorContainer::handOver(BlockSessionPtr session)
{
    {
        std::lock_guard lock(m_mutex);
        // The running session is only asked to stop; the runner ticks it once more, ends it and
        // then finds m_nextSession. A null session therefore stops the current one and puts
        // nothing in its place.
        if (m_executor)
            m_executor->wantsStop = true;
        else if (m_starting)
            m_stopWhileStarting = true;
        m_nextSession = std::move(session);
    }
    wake();
}

void BlockExecutorContainer::wake()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock the sleeper holds while testing it; otherwise it could be set just
        // after the test and before the wait, and the notification would be missed.
        m_woken = true;
    }
    m_wake.notify_all();
}

SessionRunnerControl::ActiveSession BlockExecutorContainer::queryActiveSession()
{
    BlockExecutorPtr running;
    {
        std::lock_guard lock(m_mutex);
        if (!m_executor)
            return {ExecutorState::none, {}};
        // An executor still starting counts as running: dropping it would orphan it.
        if (m_executor->phase == BlockExecutor::Phase::stopped) {
            // Dropping a stopped executor means that notRunning is reported once; if nothing new
            // starts, the next query gives none.
            m_executor.reset();
            return {ExecutorState::notRunning, {}};
        }
        if (m_executor->wantsStop)
            return {ExecutorState::terminating, {}};
        // The copy keeps the executor alive once the lock is released, so the settings can be
        // entered without holding m_mutex.
        running = m_executor;
    }
    // The running session changes under the settings' lock while the runner ticks it.
    std::string sessionText;
    Configuration::update([&](Configuration&) {
        if (running->session)
            sessionText = running->session->toJsonString();
    });
    return {ExecutorState::running, std::move(sessionText)};
}

SessionRunnerControl::ExecutorState BlockExecutorContainer::stopCurrentSession()
{
    const auto state = markStopWanted();
    // wake() locks m_mutex itself, so the marking is done in a separate method that has released
    // it by now.
    if (state != ExecutorState::none)
        wake();
    return state;
}

SessionRunnerControl::ExecutorState BlockExecutorContainer::markStopWanted()
{
    std::lock_guard lock(m_mutex);
    if (!m_executor) {
        // A session still starting has no executor to mark, so the stop is left for
        // startNextSession() to apply, and the caller is told that a session was running.
        if (!m_starting)
            return ExecutorState::none;
        m_stopWhileStarting = true;
        return ExecutorState::running;
    }
    if (m_executor->phase == BlockExecutor::Phase::stopped) {
        m_executor.reset();
        return ExecutorState::notRunning;
    }
    // exchange() sets the flag and tells whether it was set before: the first stop gets running,
    // and a repeated one gets terminating.
    const bool alreadyStopping = m_executor->wantsStop.exchange(true);
    return alreadyStopping ? ExecutorState::terminating : ExecutorState::running;
}

void BlockExecutorContainer::requestUserReload(std::string userId)
{
    {
        std::lock_guard lock(m_mutex);
        // The id is stored before the flag is raised, so a runner that sees the flag also finds
        // the id.
        m_userIdToLoad = std::move(userId);
    }
    userIdNeedsReload = true;
}

void BlockExecutorContainer::requestScheduleReload()
{
    scheduleManagerNeedsReload = true;
}

void BlockExecutorContainer::requestBlocklistReload(std::string uuid)
{
    // There is one slot, so a uuid set before the runner took the last one replaces it.
    setBlocklistNeedsReload(std::move(uuid));
    wake();
}

void BlockExecutorContainer::requestQuit()
{
    {
        std::lock_guard lock(m_mutex);
        // Nothing in this class sets wantsQuit back, so once asked for, a quit holds for the
        // container's lifetime. It is set under the lock so that a runner about to wait cannot
        // miss it.
        wantsQuit = true;
    }
    m_wake.notify_all();
}

} // namespace calmora
