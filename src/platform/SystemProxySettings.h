#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace calmora::platform {

// The desktop's automatic proxy configuration (per user, not per network interface).
class SystemProxySettings {
public:
    virtual ~SystemProxySettings() = default;
    // Points the automatic configuration at `url` and switches it on; the reason on failure.
    virtual std::optional<std::string> setAutomaticProxy(const std::string& url) = 0;
    // Switches proxying off; the configured address stays as it was. The reason on failure.
    virtual std::optional<std::string> switchOff() = 0;
};

// The GNOME proxy schema "org.gnome.system.proxy", changed by running gsettings (no shell).
class GsettingsProxySettings final : public SystemProxySettings {
public:
    std::optional<std::string> setAutomaticProxy(const std::string& url) override;
    std::optional<std::string> switchOff() override;

private:
    static std::optional<std::string> run(const std::vector<std::string>& argv);
};

// The interface of the IPv4 default route with the lowest metric, read from a route table in the
// format of /proc/net/route; the empty text when there is no default route.
std::string defaultRouteInterface(const std::filesystem::path& routeTable = "/proc/net/route");

} // namespace calmora::platform
