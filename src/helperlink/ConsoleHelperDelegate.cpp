#include "helperlink/ConsoleHelperDelegate.h"

#include "helperlink/BrisktideAppRemote.h"
#include "helperlink/BrisktideHelper.h"
#include "helperlink/BrisktideHelperExport.h"
#include "helperlink/LinkServiceNames.h"
#include "network/DataSynchronizer.h"
#include "platform/SharedInstance.h"
#include "records/HelperLog.h"

namespace calmora {

ConsoleHelperDelegate::ConsoleHelperDelegate(HelperServices services) : m_services(std::move(services)) {}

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
    std::lock_guard lock(m_mutex);
    m_appConnection = std::move(connection);
}

void ConsoleHelperDelegate::connectToListeningApp()
{
    std::string error;
    if (auto connection = LinkConnection::toListeningService(kAppServiceName, error))
        setAppConnection(std::move(connection));
    else if (!error.empty())
        HelperLog::log("Did not connect to the main program: " + error);
}

template <typename Call>
void ConsoleHelperDelegate::notifyApp(Call&& call)
{
    auto connection = appConnection();
    if (!connection)
        return;
    BrisktideAppRemote app(std::move(connection), [](const std::string& description) {
        HelperLog::log("XPC connection failed: " + description);
    });
    call(app);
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
