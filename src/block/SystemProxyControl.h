#pragma once

#include "block/ProxyControl.h"
#include "platform/SystemProxySettings.h"

#include <filesystem>
#include <memory>

namespace calmora {

// The desktop's automatic proxy configuration pointed at the helper's "current.pac" on its local
// server. The network service is the interface of the default route; the desktop's proxy setting
// itself applies to every interface, so the name only says whether there is a network to proxy.
class SystemProxyControl final : public ProxyControl {
public:
    static std::string pacFileAddress();

    explicit SystemProxyControl(std::shared_ptr<platform::SystemProxySettings> settings =
                                    std::make_shared<platform::GsettingsProxySettings>(),
                                std::filesystem::path routeTable = "/proc/net/route");

    std::string currentNetworkService() override;
    // Nothing without a service or with an empty one; a failure is logged.
    void setupProxy(const std::optional<std::string>& service) override;
    void unsetProxy(const std::optional<std::string>& service) override;

private:
    std::shared_ptr<platform::SystemProxySettings> m_settings;
    std::filesystem::path m_routeTable;
};

} // namespace calmora
