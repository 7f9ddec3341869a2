#include "network/DataSynchronizer.h"

#include <pthread.h>

#include <iostream>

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

DataSynchronizer& DataSynchronizer::shared()
{
    static DataSynchronizer instance(defaultEnvironment(), true);
    return instance;
}

DataSynchronizer::Environment DataSynchronizer::defaultEnvironment()
{
    Environment environment;
    environment.now = [] { return Clock::now(); };
    environment.currentUser = [](bool) { return UserSnapshot{}; };
    environment.log = [](const std::string& message) { std::cout << message << std::endl; };
    return environment;
}

DataSynchronizer::DataSynchronizer(Environment environment, bool startLoop)
    : m_environment(std::move(environment))
{
    if (startLoop) {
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

void DataSynchronizer::runLoop()
{
    while (!wantsQuit)
        runLoopIteration();
}

void DataSynchronizer::runLoopIteration()
{
    if (needsSync)
        sync();
    sleepFor(std::chrono::seconds(1));
    if (const auto last = lastSyncTime.load()) {
        const std::chrono::duration<double> age = m_environment.now() - *last;
        if (age.count() >= syncInterval.load())
            needsSync = true;
    }
}

void DataSynchronizer::sync()
{
    needsSync = false;
}

void DataSynchronizer::notifySessionHistoryChanged()
{
    if (auto target = notifier())
        target->notifySessionHistoryChanged();
}

void DataSynchronizer::notifyScheduleChanged()
{
    if (auto target = notifier())
        target->notifyScheduleChanged();
}

void DataSynchronizer::notifyBlocklistChanged()
{
    if (auto target = notifier())
        target->notifyBlocklistChanged();
}

} // namespace calmora
