#include "app/shell/AppServices.h"

#include "helperlink/HelperManager.h"
#include "helperlink/HelperProxy.h"
#include "network/ResourceRefresh.h"
#include "network/ServerRequest.h"
#include "network/UserRefresh.h"
#include "platform/BundleLocator.h"

#include <iostream>
#include <mutex>

namespace calmora {

AppServices AppServices::production()
{
    AppServices services;
    services.helperCheck = &HelperManager::checkHelper;
    services.sendToHelper = [](const HelperRequest& request) {
        HelperProxy::sendRequest(request);
    };
    services.updateResourcesFromServer = &ResourceRefresh::updateResourcesFromServer;
    services.refreshUserInfo = [](std::shared_ptr<User> user, bool skipIdentityService,
                                  std::function<void()> completion) {
        UserRefresh().refreshUserInfo(std::move(user), skipIdentityService, std::move(completion));
    };
    services.resetBlocklists = [](const std::string& accessToken) {
        try {
            ServerRequest::shared()->resetBlocklists(accessToken);
        } catch (const std::exception&) {
            // The local file is gone either way; the web API's copy is left for the next sync.
        }
    };
    services.print = [](const std::string& line) {
        static std::mutex outputLock;
        const std::lock_guard lock(outputLock);
        std::cout << line << std::endl;
    };
    if (const auto bundle = platform::currentBundlePath())
        services.bundlePath = *bundle;
    return services;
}

} // namespace calmora
