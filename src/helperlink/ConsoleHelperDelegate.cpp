#include "helperlink/ConsoleHelperDelegate.h"

#include "helperlink/BrisktideAppRemote.h"
#include "helperlink/BrisktideHelper.h"
#include "helperlink/BrisktideHelperExport.h"
#include "helperlink/LinkServiceNames.h"
#include "network/DataSynchronizer.h"
#include "platform/SharedInstance.h"
#include "records/HelperLog.h"

#include <optional>

namespace calmora {

ConsoleHelperDelegate::ConsoleHelperDelegate(HelperServices services)
    : m_services(std::move(services)),
      m_notices(
          "appnotices", [](const std::string& line) { HelperLog::log(line); }, kMaxWaitingNotices)
{
}

bool ConsoleHelperDelegate::shouldAcceptNewConnection(LinkListener&, LinkServerConnection& connection)
{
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
    if (connection)
        connection->boundSends(kNoticeBounds);
    std::lock_guard lock(m_mutex);
    m_appConnection = std::move(connection);
}

void ConsoleHelperDelegate::connectToListeningApp()
{
    std::string error;
    if (auto connection = LinkConnection::toListeningService(kAppServiceName, kNoticeBounds, error))
        setAppConnection(std::move(connection));
    else if (!error.empty())
        HelperLog::log("Did not connect to the main program: " + error);
}

void ConsoleHelperDelegate::notifyApp(Notice notice)
{
    if (!appConnection())
        return;
    if (m_notices.submit([this, notice = std::move(notice)] { sendNotice(notice); })) {
        m_droppingNotices = false;
        return;
    }
    if (!m_droppingNotices.exchange(true))
        HelperLog::log("Dropped a notice to the main program: " + std::to_string(kMaxWaitingNotices) +
                       " notices wait for it already");
}

void ConsoleHelperDelegate::sendNotice(const Notice& notice)
{
    auto connection = appConnection();
    if (!connection)
        return;
    // A notice has no reply: what fails of it fails before send() returns.
    std::optional<std::string> failure;
    BrisktideAppRemote app(connection, [&failure](const std::string& description) { failure = description; });
    notice(app);
    if (failure)
        giveUpAppConnection(connection, *failure);
}

void ConsoleHelperDelegate::giveUpAppConnection(const std::shared_ptr<LinkConnection>& connection,
                                                const std::string& reason)
{
    {
        std::lock_guard lock(m_mutex);
        // An endpoint handed over meanwhile has replaced it already.
        if (m_appConnection != connection)
            return;
        m_appConnection.reset();
    }
    HelperLog::log("XPC connection failed: " + reason +
                   "; no notice is sent until the main program hands its endpoint again");
}

void ConsoleHelperDelegate::notifySessionStarted()
{
    notifyApp([](BrisktideAppProtocol& app) { app.sessionStarted(); });
}

void ConsoleHelperDelegate::notifySessionEnded(std::int64_t duration)
{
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
    if (synchronizer)
        synchronizer->setNotifier(delegate);
    delegateSlot().set(std::move(delegate));
}

} // namespace calmora
