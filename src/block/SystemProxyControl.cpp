#include "block/SystemProxyControl.h"

#include "block/LocalFileServer.h"
#include "records/HelperLog.h"

namespace calmora {

namespace {

bool names(const std::optional<std::string>& service)
{
    return service && !service->empty();
}

} // namespace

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
    if (const auto error = m_settings->setAutomaticProxy(pacFileAddress()))
        HelperLog::log("Failed to setup proxy: " + *error);
}

void SystemProxyControl::unsetProxy(const std::optional<std::string>& service)
{
    if (!names(service))
        return;
    if (const auto error = m_settings->switchOff())
        HelperLog::log("Failed to unset proxy: " + *error);
}

} // namespace calmora
