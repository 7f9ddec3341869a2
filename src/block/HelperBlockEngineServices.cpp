#include "block/BlockEngineServices.h"

#include "block/BlockWebsiteExecutor.h"
#include "block/LocalFileServer.h"
#include "block/SystemProxyControl.h"
#include "platform/DevToolsBrowserTabs.h"

namespace calmora {

BlockEngineServices helperBlockEngineServices(std::shared_ptr<platform::WindowControl> windows,
                                              std::shared_ptr<platform::DesktopNotifier> notifier)
{
    BlockEngineServices services;
    // One tab layer for every session: it holds no state between checks.
    const auto tabs = std::make_shared<platform::DevToolsBrowserTabs>();
    services.makeWebsiteBlocking = [tabs](const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist) {
        return std::make_unique<BlockWebsiteExecutor>(blocklist, exceptionlist, tabs);
    };
    services.proxyControl = std::make_shared<SystemProxyControl>();
    services.localFileServer = std::make_shared<LocalFileServer>();
    if (windows)
        services.windows = std::move(windows);
    services.notifier = std::move(notifier);
    return services;
}

} // namespace calmora
