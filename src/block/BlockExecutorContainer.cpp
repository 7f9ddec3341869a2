#include "block/BlockExecutorContainer.h"

#include "platform/SharedInstance.h"
#include "records/Configuration.h"

#include <utility>

namespace calmora {

namespace {

platform::SharedInstance<BlockExecutorContainer>& sharedContainer()
{
    static platform::SharedInstance<BlockExecutorContainer> slot;
    return slot;
}

} // namespace

std::shared_ptr<BlockExecutorContainer> BlockExecutorContainer::shared()
{
    return sharedContainer().getOrMake([] { return std::make_shared<BlockExecutorContainer>(); });
}

void BlockExecutorContainer::setShared(std::shared_ptr<BlockExecutorContainer> container)
{
    sharedContainer().set(std::move(container));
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

void BlockExecutorContainer::acceptSession(BlockSessionPtr session)
{
    std::lock_guard lock(m_mutex);
    if (m_executor)
        m_executor->wantsStop = true;
    m_nextSession = std::move(session);
}

SessionRunnerControl::ActiveSession BlockExecutorContainer::queryActiveSession()
{
    BlockExecutorPtr executor;
    {
        std::lock_guard lock(m_mutex);
        if (!m_executor)
            return {ExecutorState::none, {}};
        if (!m_executor->isRunning) {
            m_executor.reset();
            return {ExecutorState::notRunning, {}};
        }
        if (m_executor->wantsStop)
            return {ExecutorState::terminating, {}};
        executor = m_executor;
    }
    // The running session changes under the settings' lock while the runner ticks it.
    std::string sessionText;
    Configuration::update([&](Configuration&) {
        if (executor->session)
            sessionText = executor->session->toJsonString();
    });
    return {ExecutorState::running, std::move(sessionText)};
}

SessionRunnerControl::ExecutorState BlockExecutorContainer::stopCurrentSession()
{
    std::lock_guard lock(m_mutex);
    if (!m_executor)
        return ExecutorState::none;
    if (!m_executor->isRunning) {
        m_executor.reset();
        return ExecutorState::notRunning;
    }
    const bool alreadyStopping = m_executor->wantsStop.exchange(true);
    return alreadyStopping ? ExecutorState::terminating : ExecutorState::running;
}

void BlockExecutorContainer::requestUserReload()
{
    userIdNeedsReload = true;
}

void BlockExecutorContainer::requestScheduleReload()
{
    scheduleManagerNeedsReload = true;
}

void BlockExecutorContainer::requestBlocklistReload(std::string uuid)
{
    setBlocklistNeedsReload(std::move(uuid));
}

void BlockExecutorContainer::requestQuit()
{
    wantsQuit = true;
}

} // namespace calmora
