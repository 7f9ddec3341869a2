#pragma once

#include <optional>
#include <string>

namespace calmora {

// The system's automatic proxy configuration of the active network service, switched on at the start
// of a session in proxy mode and off at its stop.
class ProxyControl {
public:
    virtual ~ProxyControl() = default;

    // The name of the active network service, or the empty text when there is none.
    virtual std::string currentNetworkService() = 0;
    // Points the service's automatic proxy configuration at the local auto-configuration file.
    // Nothing happens without a service.
    virtual void setupProxy(const std::optional<std::string>& service) = 0;
    // Switches the service's automatic proxy configuration off. Nothing happens without a service.
    virtual void unsetProxy(const std::optional<std::string>& service) = 0;
    // Switches off a proxy configuration that a helper set and never switched off (it ended during a
    // session in proxy mode). Called when no session in proxy mode is running.
    virtual void switchOffLeftOver() {}
};

// Changes nothing and knows no service.
class NoProxyControl final : public ProxyControl {
public:
    std::string currentNetworkService() override { return {}; }
    void setupProxy(const std::optional<std::string>&) override {}
    void unsetProxy(const std::optional<std::string>&) override {}
};

} // namespace calmora
