#pragma once

#include "helperlink/ProcessIdentityCache.h"
#include "platform/DesktopNotifier.h"
#include "platform/WindowControl.h"
#include "values/Blocklist.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace calmora {

// Keeps the blocked applications of one session out of reach: on every tick it hides each visible
// process of a blocked application, counts each hidden process into the running session and notes
// which supported browsers run, for the website blocker.
class BlockAppExecutor {
public:
    // Hides the visible processes of the named applications and reports the running browsers of
    // `browsers`: "block:<name>" for each process hidden, the browser's name for each browser running.
    using HideApplications = std::function<std::set<std::string>(const std::set<std::string>& names,
                                                                 const std::set<std::string>& browsers)>;

    // The browsers whose tabs the website blocker can read.
    static const std::set<std::string>& supportedBrowsers();

    // `hide` defaults to the helper link's process hider working on `windows` (none: nothing is
    // hidden, browsers are still found).
    explicit BlockAppExecutor(HideApplications hide = {},
                              std::shared_ptr<platform::WindowControl> windows = {});
    BlockAppExecutor(const BlockAppExecutor&) = delete;
    BlockAppExecutor& operator=(const BlockAppExecutor&) = delete;

    // Recomputes the blocked applications: those of the blocklist (a whole blocked category gives all
    // its applications, any other only its applications marked blocked) less every application the
    // exception list names, whatever its flags.
    void update(const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist);
    // One scan: true when at least one process was hidden.
    bool check();

    std::set<std::string> appPaths; // written to the log only
    std::set<std::string> appNames; // matched against the running applications' names
    std::optional<std::vector<std::string>> activeBrowsers;

private:
    HideApplications m_hide;
    std::shared_ptr<platform::WindowControl> m_windows;
    // Logs each client window that no process could be found for, once in this session.
    void noteUnownedWindows();

    // Blocked applications already logged as hidden during this session.
    std::set<std::string> m_notedHidden;
    // Client windows already logged as having no process found.
    std::set<unsigned long> m_notedUnowned;
    // The running processes named so far, so each tick reads only processes it has not met.
    ProcessIdentityCache m_identities;
};

// The notice's text for the helper's `language` setting.
std::string blockedNotificationText(std::string_view language);
// Tells the person through `notifier` that an application was blocked, in the language of the helper's
// settings. Returns at once; without a notification service only a line goes to the log.
void postBlockedNotification(platform::DesktopNotifier& notifier);

// A set of texts as the log shows it: ["a", "b"].
std::string setLogText(const std::set<std::string>& texts);

} // namespace calmora
