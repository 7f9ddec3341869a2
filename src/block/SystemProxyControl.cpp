#include "block/SystemProxyControl.h"

#include "block/LocalFileServer.h"
#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"

namespace calmora {

namespace {

bool names(const std::optional<std::string>& service)
{
    return service && !service->empty();
}

std::filesystem::path markerPath()
{
    return BtConfig::getPath("proxyService", false);
}

// Noted before the configuration changes, so that an end in between still leaves the note behind.
void noteProxySet(const std::string& service)
{
    std::error_code error;
    if (!BtConfig::createFolder(BtConfig::appSupportDirectory(), error) ||
        !platform::writeFileAtomically(markerPath(), service, error))
        HelperLog::log("Failed to note the proxy setting: " + error.message());
}

void forgetProxySet()
{
    std::error_code error;
    std::filesystem::remove(markerPath(), error);
}

} // namespace

std::optional<std::string> SystemProxyControl::leftOverService()
{
    std::error_code error;
    return platform::readFile(markerPath(), error);
}

std::string SystemProxyControl::pacFileAddress()
{
    return "http://127.0.0.1:" + std::to_string(LocalFileServer::kPort) + "/html/current.pac";
}

SystemProxyControl::SystemProxyControl(std::shared_ptr<platform::SystemProxySettings> settings,
                                       std::filesystem::path routeTable)
    : m_settings(std::move(settings)), m_routeTable(std::move(routeTable))
{
}

std::string SystemProxyControl::currentNetworkService()
{
    return platform::defaultRouteInterface(m_routeTable);
}

void SystemProxyControl::setupProxy(const std::optional<std::string>& service)
{
    if (!names(service))
        return;
    noteProxySet(*service);
    if (const auto error = m_settings->setAutomaticProxy(pacFileAddress()))
        HelperLog::log("Failed to setup proxy: " + *error);
}

void SystemProxyControl::unsetProxy(const std::optional<std::string>& service)
{
    if (!names(service))
        return;
    if (const auto error = m_settings->switchOff()) {
        HelperLog::log("Failed to unset proxy: " + *error);
        return;
    }
    forgetProxySet();
}

void SystemProxyControl::switchOffLeftOver()
{
    const auto service = leftOverService();
    if (!service)
        return;
    HelperLog::log("Switching off the proxy left set for " + *service);
    unsetProxy(service->empty() ? std::optional<std::string>("unknown") : service);
}

} // namespace calmora
