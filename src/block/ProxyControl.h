#pragma once

#include <optional>
#include <string>

namespace calmora {

// The system's automatic proxy configuration, switched on at the start of a session in proxy mode and
// off at its stop. The active network service is named for the log and the note kept meanwhile.
class ProxyControl {
public:
    virtual ~ProxyControl() = default;

    // The name of the active network service, or the empty text when there is none.
    virtual std::string currentNetworkService() = 0;
    // Points the automatic proxy configuration at the local auto-configuration file; whether it does now.
    virtual bool setupProxy(const std::optional<std::string>& service) = 0;
    // Switches the automatic proxy configuration off (or back to what it was before setupProxy).
    virtual void unsetProxy(const std::optional<std::string>& service) = 0;
    // Switches off a proxy configuration that a helper set and never switched off (it ended during a
    // session in proxy mode). Called when no session in proxy mode is running.
    virtual void switchOffLeftOver() {}
    // Whether switching off had to wait because what was noted of the setting could not be read for the
    // moment: the setting stays as it is until switchOffLeftOver() can read it.
    virtual bool putBackWaits() const { return false; }
};

// Changes nothing and knows no service.
class NoProxyControl final : public ProxyControl {
public:
    std::string currentNetworkService() override { return {}; }
    bool setupProxy(const std::optional<std::string>&) override { return false; }
    void unsetProxy(const std::optional<std::string>&) override {}
};

} // namespace calmora
