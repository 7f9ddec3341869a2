#pragma once

#include "block/LocalFileServing.h"
#include "block/ProxyControl.h"
#include "block/WebsiteBlocking.h"

#include <functional>
#include <memory>

namespace calmora {

// The parts of the block engine that reach beyond the applications: the website blocker made per
// session, the system proxy settings and the local HTTP server. Default members do nothing, so
// tests of the runner and the executor need none of them.
struct BlockEngineServices {
    // Shared: a blocker may outlive its session while a check of its own finishes.
    using MakeWebsiteBlocking = std::function<std::shared_ptr<WebsiteBlocking>(
        const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist)>;

    MakeWebsiteBlocking makeWebsiteBlocking = [](const BlocklistPtr&, const BlocklistPtr&) {
        return std::make_shared<NoWebsiteBlocking>();
    };
    std::shared_ptr<ProxyControl> proxyControl = std::make_shared<NoProxyControl>();
    std::shared_ptr<LocalFileServing> localFileServer = std::make_shared<NoLocalFileServing>();
};

class LocalFileServer;
namespace platform {
class SystemProxySettings;
}

// What the helper program runs with: the real website blocker, proxy control and local server (which
// names the port it holds in the runtime folder).
BlockEngineServices helperBlockEngineServices();
// The same parts around a given local server and proxy settings.
BlockEngineServices blockEngineServices(const std::shared_ptr<LocalFileServer>& server,
                                        std::shared_ptr<platform::SystemProxySettings> proxySettings);

} // namespace calmora
