#pragma once

#include "block/ProxyControl.h"
#include "platform/SystemProxySettings.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

namespace calmora {

// The desktop's automatic proxy configuration pointed at the helper's "current.pac" on its local
// server. The network service is the interface of the default route, named in the log and the note
// only: the desktop's proxy setting applies to every interface, so it is set with no default route as
// well (a laptop whose network is not up yet), and holds for whatever network comes up later.
//
// While the configuration is ours, the file "proxyService" in the base folder names the service it was
// set for, the address it was pointed at and the person's own mode and address from before, so that
// the session's end, or a helper started after one that ended during a session, puts them back: only
// while the setting is still the session's (at that very address), since one the person changed
// meanwhile is theirs to keep. While the note cannot be read (no permission, no descriptor left), the
// setting is left as it is and putBackWaits() says so.
class SystemProxyControl final : public ProxyControl {
public:
    // The address of the auto-configuration file on the local server listening on `port`.
    static std::string pacFileAddress(int port);

    // `localServerPort` gives the port the local server holds, 0 while it holds none; proxy mode points
    // only at a server the helper holds.
    explicit SystemProxyControl(
        std::shared_ptr<platform::SystemProxySettings> settings =
            std::make_shared<platform::GsettingsProxySettings>(),
        std::filesystem::path routeTable = "/proc/net/route",
        std::function<int()> localServerPort = [] { return kDefaultPort; });

    // The service a proxy configuration of ours is set for, if one is.
    static std::optional<std::string> leftOverService();

    std::string currentNetworkService() override;
    // A failure is logged.
    bool setupProxy(const std::optional<std::string>& service) override;
    void unsetProxy(const std::optional<std::string>& service) override;
    void switchOffLeftOver() override;
    bool putBackWaits() const override;

private:
    static constexpr int kDefaultPort = 9463;

    // Whether a put-back must wait for a note that cannot be read now (`unreadable`: why); the log
    // says so once per spell.
    bool waitsForNote(const std::optional<std::string>& unreadable);

    std::shared_ptr<platform::SystemProxySettings> m_settings;
    std::filesystem::path m_routeTable;
    std::function<int()> m_localServerPort;
    std::atomic<bool> m_putBackWaits{false};
};

} // namespace calmora
