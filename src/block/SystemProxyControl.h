#pragma once

#include "block/ProxyControl.h"
#include "platform/SystemProxySettings.h"

#include <filesystem>
#include <memory>

namespace calmora {

// The desktop's automatic proxy configuration pointed at the helper's "current.pac" on its local
// server. The network service is the interface of the default route; the desktop's proxy setting
// itself applies to every interface, so the name only says whether there is a network to proxy.
//
// While the configuration is ours, the file "proxyService" in the base folder names the service it was
// set for, so that a helper that ended during a session in proxy mode can switch it off again.
class SystemProxyControl final : public ProxyControl {
public:
    static std::string pacFileAddress();

    explicit SystemProxyControl(std::shared_ptr<platform::SystemProxySettings> settings =
                                    std::make_shared<platform::GsettingsProxySettings>(),
                                std::filesystem::path routeTable = "/proc/net/route");

    // The service a proxy configuration of ours is set for, if one is.
    static std::optional<std::string> leftOverService();

    std::string currentNetworkService() override;
    // Nothing without a service or with an empty one; a failure is logged.
    void setupProxy(const std::optional<std::string>& service) override;
    void unsetProxy(const std::optional<std::string>& service) override;
    void switchOffLeftOver() override;

private:
    std::shared_ptr<platform::SystemProxySettings> m_settings;
    std::filesystem::path m_routeTable;
};

} // namespace calmora
