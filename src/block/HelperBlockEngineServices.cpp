#include "block/BlockEngineServices.h"

#include "block/BlockWebsiteExecutor.h"
#include "block/LocalFileServer.h"
#include "block/SystemProxyControl.h"
#include "platform/DevToolsBrowserTabs.h"
#include "records/HelperLog.h"

namespace calmora {

BlockEngineServices helperBlockEngineServices(std::shared_ptr<platform::WindowControl> windows,
                                              std::shared_ptr<platform::DesktopNotifier> notifier)
{
    auto server = std::make_shared<LocalFileServer>();
    server->publishPortInRuntimeFolder();
    auto services = blockEngineServices(server, std::make_shared<platform::GsettingsProxySettings>());
    if (windows)
        services.windows = std::move(windows);
    services.notifier = std::move(notifier);
    return services;
}

BlockEngineServices blockEngineServices(const std::shared_ptr<LocalFileServer>& server,
                                        std::shared_ptr<platform::SystemProxySettings> proxySettings)
{
    BlockEngineServices services;
    // One tab layer for every session: it holds no state between checks.
    auto tabOptions = platform::DevToolsBrowserTabs::defaultOptions();
    tabOptions.report = [](const std::string& line) {
        HelperLog::log(line);
    };
    const auto tabs = std::make_shared<platform::DevToolsBrowserTabs>(std::move(tabOptions));
    // Every address of the local server is made from the port it holds, which is known once it runs
    // (before the first session starts).
    services.makeWebsiteBlocking = [tabs, server](const BlocklistPtr& blocklist,
                                                  const BlocklistPtr& exceptionlist) {
        return std::make_shared<BlockWebsiteExecutor>(
            blocklist, exceptionlist, tabs, Configuration::shared().redirectMethod, server->boundPort());
    };
    services.proxyControl = std::make_shared<SystemProxyControl>(std::move(proxySettings), "/proc/net/route",
                                                                 [server] { return server->boundPort(); });
    services.localFileServer = server;
    return services;
}

} // namespace calmora
