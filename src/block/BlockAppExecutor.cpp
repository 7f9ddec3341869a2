/*
 * Works out which application names a session blocks and, on each check, passes them to a hiding
 * function whose answer mixes hidden applications with running browsers. update() has to run
 * before check(), since until then the set of names is empty and matches nothing. check() sorts
 * the answer: hidden entries add to the running session's count in the settings, and browsers go
 * to activeBrowsers for the caller. The free functions word and post the notice and format sets
 * for the log.
 */
#include "block/BlockAppExecutor.h"

#include "helperlink/ShowHideHelper.h"
#include "helperlink/UserNotification.h"
#include "platform/Utf8Text.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace calmora {

namespace {

// Has to stay equal to the prefix the hiding function puts before a hidden application's name,
// since check() tells the two kinds of entry apart by it alone.
constexpr std::string_view kBlockedPrefix = "block:";

// The applications of a blocklist's categories, every one with `everyApp`, else those of a whole
// blocked category and those marked blocked themselves.
void collectApps(const BlocklistPtr& blocklist, bool everyApp, std::set<std::string>& paths,
                 std::set<std::string>& names)
{
    if (!blocklist)
        return;
    for (const auto& category : blocklist->blockedAppCategories) {
        if (!category)
            continue;
        for (const auto& app : category->apps) {
            if (app && (everyApp || category->block || app->block)) {
                paths.insert(app->path);
                names.insert(app->name);
            }
        }
    }
}

std::set<std::string> difference(const std::set<std::string>& from, const std::set<std::string>& without)
{
    std::set<std::string> result;
    // Needs both ranges sorted by the same order, which std::set guarantees.
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(),
                        std::inserter(result, result.end()));
    return result;
}

} // namespace

const std::set<std::string>& BlockAppExecutor::supportedBrowsers()
{
    static const std::set<std::string> browsers{"Google Chrome", "Safari", "Microsoft Edge"};
    return browsers;
}

BlockAppExecutor::BlockAppExecutor(HideApplications hide, std::shared_ptr<platform::WindowControl> windows)
    : m_hide(std::move(hide)),
      m_windows(windows ? std::move(windows) : std::make_shared<platform::NoWindowControl>())
{
    // The default hider captures `this` to reach m_windows and the two caches, so it is valid only
    // for this very object; the deleted copy operations keep it from ending up in another one.
    if (!m_hide)
        m_hide = [this](const std::set<std::string>& names, const std::set<std::string>& browsers) {
            return ShowHideHelper::hideApplicationWithNames(
                names, browsers, *m_windows, platform::ProcProcessSource(), &m_notedHidden, &m_identities);
        };
}

void BlockAppExecutor::update(const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist)
{
    appPaths.clear();
    appNames.clear();
    std::set<std::string> blockedPaths;
    std::set<std::string> blockedNames;
    collectApps(blocklist, false, blockedPaths, blockedNames);
    HelperLog::log("blocked " + setLogText(blockedPaths));
    std::set<std::string> exceptedPaths;
    std::set<std::string> exceptedNames;
    collectApps(exceptionlist, true, exceptedPaths, exceptedNames);
    HelperLog::log("excepion " + setLogText(exceptedPaths));
    // Paths and names are subtracted separately. With names {Chat, Mail} blocked and {Chat}
    // excepted, {Mail} is left, even if the two Chat entries have different paths.
    appPaths = difference(blockedPaths, exceptedPaths);
    appNames = difference(blockedNames, exceptedNames);
    HelperLog::log("final " + setLogText(appPaths));
}

bool BlockAppExecutor::check()
{
    const auto result = m_hide(appNames, supportedBrowsers());
    noteUnownedWindows();
    // Sets an empty list even when no browser runs, which a reader can tell from nullopt, the
    // state before the first scan. An answer of {"Safari", "block:Mail"} gives one hidden entry
    // and the list {"Safari"}.
    activeBrowsers.emplace();
    std::int64_t hidden = 0;
    for (const auto& entry : result) {
        if (entry.starts_with(kBlockedPrefix))
            ++hidden;
        else
            activeBrowsers->push_back(entry);
    }
    // Hiding is rare: each count is on disk at once, so a helper that ends loses none.
    if (hidden > 0) {
        Configuration::updateAndSave([&](Configuration& configuration) {
            if (configuration.runningSession)
                configuration.runningSession->numTimesBlockingApp += hidden;
        });
    }
    return hidden > 0;
}

void BlockAppExecutor::noteUnownedWindows()
{
    for (const auto& window : m_windows->unownedWindows()) {
        // insert() reports false for an id already in the set, so a window seen again on a later
        // tick adds no second line.
        if (!m_notedUnowned.insert(window.id).second)
            continue;
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window.id);
        HelperLog::log(std::string("No process found for window ") + id + " \"" +
                       platform::escapeControlCharacters(window.title) + "\": it cannot be hidden");
    }
}

std::string blockedNotificationText(std::string_view language)
{
    if (language == "zh-Hans")
        return "该应用程序已被Calmora屏蔽，请先专注于你的工作！";
    return "Oops, looks like this app has been blocked by Calmora, please focus on your tasks first!";
}

void postBlockedNotification(platform::DesktopNotifier& notifier)
{
    const std::string language = Configuration::shared().language;
    deliverUserNotification(notifier, {}, blockedNotificationText(language));
}

std::string setLogText(const std::set<std::string>& texts)
{
    std::string text = "[";
    for (const auto& entry : texts) {
        // A length of 1 means that just the opening bracket is there, so the first entry gets no
        // comma; an empty set gives "[]".
        if (text.size() > 1)
            text += ", ";
        text += "\"" + entry + "\"";
    }
    return text + "]";
}

} // namespace calmora
