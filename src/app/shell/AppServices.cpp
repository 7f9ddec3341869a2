/*
 * Builds the set of callables through which the shell reaches the real helper, the web API and
 * standard output. They hold no reference to the set itself, so copies of it can outlive the
 * original. relaunchProgram is left empty here.
 */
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

AppServices AppServices::production(std::shared_ptr<platform::UserServiceManager> serviceManager,
                                    std::optional<std::filesystem::path> bundlePath)
{
    AppServices services;
    // The path has to be settled before HelperManager takes it; with no bundle found it stays
    // empty.
    if (!bundlePath)
        bundlePath = platform::currentBundlePath();
    if (bundlePath)
        services.bundlePath = *bundlePath;
    services.helperManager = std::make_shared<HelperManager>(services.bundlePath, std::move(serviceManager));
    // Captures the shared pointer, so the manager lives as long as any copy of this callable.
    services.helperCheck = [manager = services.helperManager] {
        manager->checkHelper();
    };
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
        // One static lock serves every copy of this callable, so lines from different threads
        // don't mix.
        static std::mutex outputLock;
        const std::lock_guard lock(outputLock);
        std::cout << line << std::endl;
    };
    return services;
}

} // namespace calmora
