#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calmora::platform {

// The part of the desktop's proxy setting that a session changes: the mode ("none", "manual",
// "auto") and the automatic configuration's address.
struct ProxyMode {
    std::string mode;
    std::string autoconfigUrl;
    bool operator==(const ProxyMode&) const = default;
};

// The desktop's automatic proxy configuration (per user, not per network interface).
class SystemProxySettings {
public:
    virtual ~SystemProxySettings() = default;
    // The mode and address set now; nothing, with `error` set, when they cannot be read.
    virtual std::optional<ProxyMode> current(std::string& error) = 0;
    // Points the automatic configuration at `url` and switches it on; the reason on failure.
    virtual std::optional<std::string> setAutomaticProxy(const std::string& url) = 0;
    // Switches proxying off; the configured address stays as it was. The reason on failure.
    virtual std::optional<std::string> switchOff() = 0;
    // Sets the address and the mode back to what `current` gave; the reason on failure.
    virtual std::optional<std::string> restore(const ProxyMode& previous) = 0;
};

// The GNOME proxy schema "org.gnome.system.proxy", read and changed by running gsettings (no shell).
class GsettingsProxySettings final : public SystemProxySettings {
public:
    std::optional<ProxyMode> current(std::string& error) override;
    std::optional<std::string> setAutomaticProxy(const std::string& url) override;
    std::optional<std::string> switchOff() override;
    std::optional<std::string> restore(const ProxyMode& previous) override;

private:
    static std::optional<std::string> run(const std::vector<std::string>& argv,
                                          std::string* output = nullptr);
    std::optional<std::string> setString(const std::string& key, const std::string& value);
};

// The text of a GVariant string as gsettings prints it ('text', or "text" when it holds a quote);
// nothing when `printed` is no such string.
std::optional<std::string> parseGVariantString(std::string_view printed);
// `text` as a GVariant string literal, which gsettings takes as that string whatever it holds.
std::string gvariantStringLiteral(std::string_view text);

// The interface of the IPv4 default route with the lowest metric, read from a route table in the
// format of /proc/net/route; the empty text when there is no default route.
std::string defaultRouteInterface(const std::filesystem::path& routeTable = "/proc/net/route");

} // namespace calmora::platform
