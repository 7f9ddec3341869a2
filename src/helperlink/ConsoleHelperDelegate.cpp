/*
 * Gives incoming connections their helper object and carries notices the other way, to the main
 * program, on a serial queue. A notify method wraps its call in a closure; notifyApp() queues it
 * if it has a chance of going out, and sendNotice() later delivers it or tries to connect again. A
 * failed send swaps m_appConnection for m_keptEndpoint and a successful retry swaps them back,
 * with m_mutex guarding both and m_lastFailure. Connecting and sending happen without the lock, so
 * the state is compared again before it is changed.
 */
#include "helperlink/ConsoleHelperDelegate.h"

#include "helperlink/BrisktideAppRemote.h"
#include "helperlink/BrisktideHelper.h"
#include "helperlink/BrisktideHelperExport.h"
#include "helperlink/LinkServiceNames.h"
#include "network/DataSynchronizer.h"
#include "platform/LinkRuntimeDirectory.h"
#include "platform/SharedInstance.h"
#include "records/HelperLog.h"

#include <optional>

namespace calmora {

namespace {

// Sends one notice over `connection`; why it failed, when it did.
std::optional<std::string> deliver(const std::shared_ptr<LinkConnection>& connection,
                                   const std::function<void(BrisktideAppProtocol& app)>& notice)
{
    // A notice has no reply: what fails of it fails before send() returns.
    std::optional<std::string> failure;
    BrisktideAppRemote app(connection, [&failure](const std::string& description) { failure = description; });
    notice(app);
    return failure;
}

} // namespace

ConsoleHelperDelegate::ConsoleHelperDelegate(HelperServices services,
                                             std::chrono::milliseconds reconnectPause)
    : m_services(std::move(services)), m_reconnectPause(reconnectPause),
      m_notices(
          "appnotices", [](const std::string& line) { HelperLog::log(line); }, kMaxWaitingNotices)
{
}

ConsoleHelperDelegate::~ConsoleHelperDelegate()
{
    // Set before the members are destroyed, so that notices still in the queue find
    // reconnectIsDue() false.
    m_ending = true;
}

bool ConsoleHelperDelegate::shouldAcceptNewConnection(LinkListener&, LinkServerConnection& connection)
{
    // Every connection gets its own helper, built from a copy of the services.
    connection.setExportedObject(
        std::make_shared<BrisktideHelperExport>(std::make_shared<BrisktideHelper>(m_services)));
    return true;
}

std::shared_ptr<LinkConnection> ConsoleHelperDelegate::appConnection() const
{
    std::lock_guard lock(m_mutex);
    return m_appConnection;
}

void ConsoleHelperDelegate::setAppConnection(std::shared_ptr<LinkConnection> connection)
{
    // The bounds are set before the connection is published, so no notice can go out over it
    // unbounded. An empty pointer is accepted and leaves neither a connection nor an endpoint to
    // retry.
    if (connection)
        connection->boundSends(kNoticeBounds);
    std::lock_guard lock(m_mutex);
    m_appConnection = std::move(connection);
    m_keptEndpoint.reset();
}

void ConsoleHelperDelegate::connectToListeningApp()
{
    std::string error;
    if (auto connection = LinkConnection::toListeningService(kAppServiceName, kNoticeBounds, error))
        setAppConnection(std::move(connection));
    else if (!error.empty())
        HelperLog::log("Did not connect to the main program: " + error);
}

void ConsoleHelperDelegate::notifyApp(Notice notice, Reconnect reconnect)
{
    {
        // An early check that keeps hopeless notices from taking up places in the queue. The lock
        // ends before submit(), and sendNotice() looks at the state afresh.
        std::lock_guard lock(m_mutex);
        if (!m_appConnection && !reconnectIsDue(reconnect))
            return;
    }
    if (m_notices.submit([this, notice = std::move(notice), reconnect] { sendNotice(notice, reconnect); })) {
        m_droppingNotices = false;
        return;
    }
    // exchange() returns the former value, so only the first refusal in a row is logged. The next
    // notice accepted clears the flag, and a later refusal is logged again.
    if (!m_droppingNotices.exchange(true))
        HelperLog::log("Dropped a notice to the main program: " + std::to_string(kMaxWaitingNotices) +
                       " notices wait for it already");
}

void ConsoleHelperDelegate::sendNotice(const Notice& notice, Reconnect reconnect)
{
    // Works on its own shared pointer: a connection replaced during the send stays alive until the
    // send is over.
    const auto connection = appConnection();
    if (!connection)
        return reconnectAndSend(notice, reconnect);
    if (const auto failure = deliver(connection, notice))
        giveUpAppConnection(connection, *failure);
}

bool ConsoleHelperDelegate::reconnectIsDue(Reconnect reconnect) const
{
    // m_lastFailure counts only while an endpoint is kept. With a pause of 5 seconds and a failure
    // at second 0, an ordinary notice at second 3 is not due and one at second 5 is; a session
    // start is due at both.
    return m_keptEndpoint && !m_ending &&
           (reconnect == Reconnect::atOnce ||
            std::chrono::steady_clock::now() - m_lastFailure >= m_reconnectPause);
}

void ConsoleHelperDelegate::reconnectAndSend(const Notice& notice, Reconnect reconnect)
{
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        // Checked again here: a try made since this notice was queued starts the pause anew.
        if (!reconnectIsDue(reconnect))
            return;
        // Copied, because the kept endpoint may be replaced or cleared once the lock is released.
        path = *m_keptEndpoint;
    }
    // As at the first connection: only a socket in our own runtime folder, and only a listener of our
    // own user there.
    std::string refusal;
    auto connection = platform::isInsideLinkRuntimeDirectory(path)
                          ? LinkConnection::toListener(path, kNoticeBounds, refusal)
                          : nullptr;
    if (!refusal.empty())
        HelperLog::log("Did not connect to the main program: " + refusal);
    // The notice itself tests the new connection, so it must not be sent again after the
    // connection is taken.
    const bool delivered = connection && !deliver(connection, notice);
    {
        std::lock_guard lock(m_mutex);
        // An endpoint handed over meanwhile has replaced the kept one.
        if (m_appConnection || m_keptEndpoint != path)
            return;
        // This also covers a path outside the runtime folder, where no connection was tried and
        // nothing was logged: the pause starts anew all the same.
        if (!delivered) {
            m_lastFailure = std::chrono::steady_clock::now();
            return;
        }
        // Both change under one lock, so notifyApp() cannot find a moment with neither a
        // connection nor an endpoint and discard a notice.
        m_appConnection = std::move(connection);
        m_keptEndpoint.reset();
    }
    HelperLog::log("Connected to the main program again: " + path);
}

void ConsoleHelperDelegate::giveUpAppConnection(const std::shared_ptr<LinkConnection>& connection,
                                                const std::string& reason)
{
    {
        std::lock_guard lock(m_mutex);
        // An endpoint handed over meanwhile has replaced it already.
        if (m_appConnection != connection)
            return;
        // The socket path is all that is needed to connect again, so the failed connection itself
        // is let go.
        m_appConnection.reset();
        m_keptEndpoint = connection->socketPath();
        m_lastFailure = std::chrono::steady_clock::now();
    }
    HelperLog::log("XPC connection failed: " + reason +
                   "; its socket is tried again at the next session start, or by a notice after a pause");
}

void ConsoleHelperDelegate::notifySessionStarted()
{
    notifyApp([](BrisktideAppProtocol& app) { app.sessionStarted(); }, Reconnect::atOnce);
}

void ConsoleHelperDelegate::notifySessionEnded(std::int64_t duration)
{
    // `duration` is captured by value, since the closure runs on the queue after this call may
    // have returned.
    notifyApp([duration](BrisktideAppProtocol& app) { app.sessionEndedWithDuration(duration); });
}

void ConsoleHelperDelegate::notifySessionHistoryChanged()
{
    notifyApp([](BrisktideAppProtocol& app) { app.sessionHistoryChanged(); });
}

void ConsoleHelperDelegate::notifyScheduleChanged()
{
    notifyApp([](BrisktideAppProtocol& app) { app.scheduleChanged(); });
}

void ConsoleHelperDelegate::notifyBlocklistChanged()
{
    notifyApp([](BrisktideAppProtocol& app) { app.blocklistChanged(); });
}

namespace {

platform::SharedInstance<ConsoleHelperDelegate>& delegateSlot()
{
    // Created at the first use, so it does not depend on the order in which static objects of
    // other source files are set up.
    static platform::SharedInstance<ConsoleHelperDelegate> slot;
    return slot;
}

} // namespace

std::shared_ptr<ConsoleHelperDelegate> helperDelegate()
{
    return delegateSlot().get();
}

void setHelperDelegate(std::shared_ptr<ConsoleHelperDelegate> delegate, DataSynchronizer* synchronizer)
{
    // Must come before the move below, which leaves `delegate` empty.
    if (synchronizer)
        synchronizer->setNotifier(delegate);
    delegateSlot().set(std::move(delegate));
}

} // namespace calmora
