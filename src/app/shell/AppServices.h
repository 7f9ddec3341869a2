#pragma once

#include "helperlink/BrisktideHelperProtocol.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace calmora::platform {
class UserServiceManager;
}

namespace calmora {

class HelperManager;
class User;

// What the shell of the desktop program asks of the world outside it: the helper and its installation,
// the web API, the bundle and standard output. The program uses production(); tests put fakes in.
struct AppServices {
    using HelperRequest = std::function<void(BrisktideHelperProtocol& helper)>;

    // The helper check (install the agent, copy an outdated helper, reload).
    std::function<void()> helperCheck;
    // What the debug menu's install and uninstall items run; none in tests.
    std::shared_ptr<HelperManager> helperManager;
    // One request to the helper over a new connection (replies arrive on another thread).
    std::function<void(const HelperRequest& request)> sendToHelper;
    // Starts the refresh of the data files from the web API and returns at once.
    std::function<void()> updateResourcesFromServer;
    // Refreshes the user's profile in the background and then runs the completion (on that thread);
    // nothing starts without a token.
    std::function<void(std::shared_ptr<User> user, bool skipIdentityService,
                       std::function<void()> completion)>
        refreshUserInfo;
    // Resets the user's blocklists on the web API (a blocking request: run it off the interface thread);
    // the outcome is ignored.
    std::function<void(const std::string& accessToken)> resetBlocklists;
    // One line of standard output; may be called from any thread.
    std::function<void(const std::string& line)> print;
    // Frees what a new instance needs, starts the program anew and quits (the language change).
    std::function<void()> relaunchProgram;
    // The application bundle (Calmora.app) whose Contents/Resources hold the data files.
    std::filesystem::path bundlePath;

    // The real services, with the helper installed through `serviceManager` (which the program's entry
    // makes) from `bundlePath`, by default the bundle the program runs from.
    static AppServices production(std::shared_ptr<platform::UserServiceManager> serviceManager,
                                  std::optional<std::filesystem::path> bundlePath = std::nullopt);
};

} // namespace calmora
