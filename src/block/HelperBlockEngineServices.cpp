#include "block/BlockEngineServices.h"

#include "block/BlockWebsiteExecutor.h"
#include "block/LocalFileServer.h"
#include "block/SystemProxyControl.h"
#include "platform/DevToolsBrowserTabs.h"

namespace calmora {

BlockEngineServices helperBlockEngineServices()
{
    auto server = std::make_shared<LocalFileServer>();
    server->publishPortInRuntimeFolder();
    return blockEngineServices(server, std::make_shared<platform::GsettingsProxySettings>());
}

BlockEngineServices blockEngineServices(const std::shared_ptr<LocalFileServer>& server,
                                        std::shared_ptr<platform::SystemProxySettings> proxySettings)
{
    BlockEngineServices services;
    // One tab layer for every session: it holds no state between checks.
    const auto tabs = std::make_shared<platform::DevToolsBrowserTabs>();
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
