#include "block/BlockWebsiteExecutor.h"

#include "block/BlockedPageInPlace.h"
#include "block/LocalFileServer.h"
#include "block/WebsiteHosts.h"
#include "helperlink/HelperProcessState.h"
#include "network/ServiceSettings.h"
#include "platform/BackgroundThreads.h"
#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"

#include <algorithm>
#include <array>
#include <future>
#include <string_view>

namespace calmora {

namespace {

// The names the local server is reached by. Its port on them is the helper's own, whatever the entries
// cover: an entry such as "127.0.0.1" (or "1", "0.0.1") must not keep tabs from the blocked page there.
constexpr std::array<std::string_view, 2> kLocalServerHosts{"127.0.0.1", "localhost"};

// Whether the address is a page of ours that a blocked host must never lead back from: anything on the
// local server's port and the blocked page itself (however it is reached).
bool isOwnPage(const std::string& url, const std::string& target, int localServerPort)
{
    const auto host = urlHost(url);
    if (localServerPort > 0 && host &&
        std::find(kLocalServerHosts.begin(), kLocalServerHosts.end(), *host) != kLocalServerHosts.end() &&
        urlPort(url) == localServerPort)
        return true;
    const auto withoutQuery = std::string_view(url).substr(0, url.find_first_of("?#"));
    return withoutQuery == target;
}

bool matchesAny(const std::string& host, const BlockWebsiteExecutor::HostSet& entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return hostMatchesEntry(host, entry); });
}

// The entries fit for the auto-configuration file, lower-cased and without a trailing dot.
std::set<std::string> pacEntries(const BlockWebsiteExecutor::HostSet& entries)
{
    std::set<std::string> fit;
    for (const auto& entry : entries) {
        if (isHostNameEntry(entry))
            fit.insert(normalizedHostEntry(entry));
        else
            HelperLog::log("Left out of the pac file, not a host name: \"" + entry + "\"");
    }
    return fit;
}

// The condition of one line of the auto-configuration file: the host itself or any name below it,
// or for "*.name" the names below it only.
std::string pacCondition(const std::string& entry)
{
    if (entry.starts_with("*."))
        return "shExpMatch(host, \"" + entry + "\")";
    return "host == \"" + entry + "\" || dnsDomainIs(host, \"." + entry + "\")";
}

// An entry as the tab watch takes it: "example.com", or ".example.com" for "*.example.com".
std::string watchedHost(const std::string& entry)
{
    const auto host = normalizedHostEntry(entry);
    return host.starts_with("*.") ? host.substr(1) : host;
}

// What the tab watch holds page loads of: the text every address on a blocked host holds. Entries
// that are no host names match no host the browser reports and are left out.
std::vector<std::string> heldHosts(const BlockWebsiteExecutor::HostSet& entries)
{
    std::vector<std::string> hosts;
    for (const auto& entry : entries) {
        if (isHostNameEntry(entry))
            hosts.push_back(watchedHost(entry));
    }
    return hosts;
}

// What the watch leaves on the network below the held hosts: the local server's origins first
// ("127.0.0.1:9463"), then the excepted entries, every one but those naming a port (which match no
// host): a host the browser reports may hold more than a plain host name does (an underscore), and an
// exception the watch does not know of would be kept from the network.
std::vector<std::string> exceptedHosts(const BlockWebsiteExecutor::HostSet& entries, int localServerPort)
{
    std::vector<std::string> hosts;
    if (localServerPort > 0) {
        for (const auto host : kLocalServerHosts)
            hosts.push_back(std::string(host) + ":" + std::to_string(localServerPort));
    }
    for (const auto& entry : entries) {
        if (auto host = watchedHost(entry); !host.empty() && host.find(':') == std::string::npos)
            hosts.push_back(std::move(host));
    }
    return hosts;
}

} // namespace

BlockWebsiteExecutor::BlockWebsiteExecutor(const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist,
                                           std::shared_ptr<platform::BrowserTabs> tabs)
    : BlockWebsiteExecutor(blocklist, exceptionlist, std::move(tabs), Configuration::shared().redirectMethod)
{
}

BlockWebsiteExecutor::BlockWebsiteExecutor(const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist,
                                           std::shared_ptr<platform::BrowserTabs> tabs,
                                           RedirectMethod redirectMethod, int localServerPort)
    : redirectMethod(redirectMethod), localServerPort(localServerPort),
      m_methodPage(blockedPageForMethod(redirectMethod, localServerPort)), m_tabs(std::move(tabs)),
      m_lists(std::make_shared<const Lists>(Lists{hostSet(blocklist), hostSet(exceptionlist)})),
      m_queue(std::make_unique<platform::SerialQueue>("blockwebsite",
                                                      [](const std::string& line) { HelperLog::log(line); }))
{
    if (m_tabs)
        m_watch = m_tabs->watchTabs([this](const std::string& browser, const platform::BrowserTab& tab) {
            return tabChanged(browser, tab);
        });
    if (m_watch)
        m_watch->holdLoadsOf(heldHosts(m_lists->urls), exceptedHosts(m_lists->exceptions, localServerPort),
                             blockedAddress());
}

BlockWebsiteExecutor::~BlockWebsiteExecutor()
{
    sessionEnded();
    // The last check itself may let the executor go: its own thread cannot wait for itself, so
    // another one joins it once that check has returned.
    if (m_queue->isCurrentThread()) {
        platform::backgroundThreads()->start([queue = std::shared_ptr<platform::SerialQueue>(
                                                  std::move(m_queue))]() mutable { queue.reset(); });
        return;
    }
    m_queue.reset();
}

BlockWebsiteExecutor::HostSet BlockWebsiteExecutor::hostSet(const BlocklistPtr& blocklist)
{
    HostSet hosts;
    if (!blocklist)
        return hosts;
    for (const auto* categories : {&blocklist->blockedWebsiteCategories, &blocklist->blockedWebsites}) {
        for (const auto& category : *categories) {
            if (category)
                hosts.insert(category->urls.begin(), category->urls.end());
        }
    }
    hosts.insert(blocklist->customWebsites.begin(), blocklist->customWebsites.end());
    return hosts;
}

void BlockWebsiteExecutor::check(const std::optional<std::vector<std::string>>& browsers)
{
    countWaitingBlocks();
    // No browser shows a window and none can be reached without one: the check's thread sleeps on.
    if ((!browsers || browsers->empty()) && (!m_tabs || !m_tabs->mayReachBrowsersWithoutWindows()))
        return;
    if (m_isExecuting.exchange(true))
        return;
    if (auto self = weak_from_this().lock()) {
        m_queue->submit([self = std::move(self), browsers] { self->runCheck(browsers); });
        return;
    }
    m_queue->submit([this, browsers] { runCheck(browsers); });
}

void BlockWebsiteExecutor::sessionEnded()
{
    std::unique_ptr<platform::TabWatch> ended;
    {
        std::lock_guard lock(m_watchMutex);
        ended.swap(m_watch);
    }
    // Its connections end here, outside the lock: a listener call under way on one of them may take a
    // moment, and checks go on without the watch.
}

void BlockWebsiteExecutor::finishChecks()
{
    if (m_queue->isCurrentThread())
        return;
    // The queue runs its work in order, and lets go of each piece (the check's hold on this executor
    // with it) before it takes the next.
    auto reached = std::make_shared<std::promise<void>>();
    auto finished = reached->get_future();
    m_queue->submit([reached] { reached->set_value(); });
    finished.wait();
}

void BlockWebsiteExecutor::updateLists(const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist)
{
    auto replacement = std::make_shared<const Lists>(Lists{hostSet(blocklist), hostSet(exceptionlist)});
    auto held = heldHosts(replacement->urls);
    auto excepted = exceptedHosts(replacement->exceptions, localServerPort);
    {
        std::lock_guard lock(m_listsMutex);
        m_lists = std::move(replacement);
    }
    std::lock_guard lock(m_watchMutex);
    if (m_watch)
        m_watch->holdLoadsOf(std::move(held), std::move(excepted), blockedAddress());
}

platform::BlockedAddress BlockWebsiteExecutor::blockedAddress() const
{
    // The watch ends before the executor does (see the destructor).
    return [this](const std::string& url) {
        return isBlocked(url);
    };
}

std::shared_ptr<const BlockWebsiteExecutor::Lists> BlockWebsiteExecutor::lists() const
{
    std::lock_guard lock(m_listsMutex);
    return m_lists;
}

void BlockWebsiteExecutor::runCheck(const std::optional<std::vector<std::string>>& browsers)
{
    // The browsers handed over are those that own windows; a headless browser, or one whose sandbox
    // hides its process from the window list, is reached only through the tab layer's own search.
    std::vector<std::string> toCheck = browsers.value_or(std::vector<std::string>{});
    if (m_tabs) {
        for (auto& browser : m_tabs->reachableBrowsers()) {
            if (std::find(toCheck.begin(), toCheck.end(), browser) == toCheck.end())
                toCheck.push_back(std::move(browser));
        }
    }
    for (const auto& browser : toCheck)
        checkBrowser(browser);
    m_isExecuting = false;
}

void BlockWebsiteExecutor::checkBrowser(const std::string& browser)
{
    if (!m_tabs)
        return;
    {
        std::lock_guard lock(m_watchMutex);
        if (m_watch)
            m_watch->watch(browser);
    }
    const auto active = m_tabs->activeTabs(browser, [this](std::uint16_t port) {
        std::lock_guard lock(m_watchMutex);
        return m_watch && m_watch->isLive(port);
    });
    for (const auto& error : active.errors)
        HelperLog::log("Error: " + error);
    for (const auto& tab : active.tabs)
        blockTab(browser, tab);
}

bool BlockWebsiteExecutor::startRedirect(const platform::BrowserTab& tab)
{
    if (!isBlocked(tab.url))
        return false;
    std::lock_guard lock(m_redirectingMutex);
    return m_redirecting.insert(tab.targetId).second;
}

void BlockWebsiteExecutor::redirectEnded(const std::string& targetId)
{
    std::lock_guard lock(m_redirectingMutex);
    m_redirecting.erase(targetId);
    // The browser settles the tab only from here on; a redirect that failed may have lost its load to
    // another the browser started for the same visit (an upgraded address falling back to http://).
    if (const auto counted = m_counted.find(targetId); counted != m_counted.end())
        counted->second.at = m_now();
}

void BlockWebsiteExecutor::blockTab(const std::string& browser, const platform::BrowserTab& tab)
{
    // Only a blocked tab is looked at: that takes a round trip to the browser.
    if (!isBlocked(tab.url) || isLeftWhereItIs(tab))
        return;
    if (!startRedirect(tab))
        return;
    const auto host = noteBlock(tab, Met::found);
    redirect(browser, tab);
    HelperLog::log("block " + host + " done");
    redirectEnded(tab.targetId);
}

bool BlockWebsiteExecutor::isLeftWhereItIs(const platform::BrowserTab& tab)
{
    const auto look = m_tabs->lookAtPage(tab);
    if (look != platform::PageLook::unanswered) {
        m_unanswered.erase(tab.targetId);
        return look == platform::PageLook::shownInPlace;
    }
    const auto now = m_now();
    const std::chrono::milliseconds wait = m_pageAnswerWait;
    std::erase_if(m_unanswered, [&](const auto& since) { return now - since.second > 2 * wait; });
    const auto since = m_unanswered.try_emplace(tab.targetId, now).first;
    if (now - since->second < wait)
        return true;
    m_unanswered.erase(since);
    return false;
}

std::optional<platform::TabRedirect> BlockWebsiteExecutor::tabChanged(const std::string& /*browser*/,
                                                                      const platform::BrowserTab& tab)
{
    if (!isBlocked(tab.url))
        return std::nullopt;
    // A tab already on its way to the blocked page is sent there again (a load of the blocked host held
    // meanwhile must not go on), counted and logged once.
    if (!startRedirect(tab))
        return platform::TabRedirect{redirectTarget(), [](const std::optional<std::string>&) {},
                                     pageInPlace()};
    // A tab the watch met there, rather than saw moving there, may be one still on its way to the
    // blocked page (a browser on a crowded machine may report the address it is leaving seconds later):
    // the same visit, as for a check.
    const auto host = noteBlock(tab, tab.metThere ? Met::found : Met::moving);
    auto done = [this, host, targetId = tab.targetId](const std::optional<std::string>& failure) {
        if (failure)
            HelperLog::log("Failed to block: " + *failure);
        HelperLog::log("block " + host + " done");
        redirectEnded(targetId);
    };
    return platform::TabRedirect{redirectTarget(), std::move(done), pageInPlace()};
}

std::shared_ptr<const std::string> BlockWebsiteExecutor::pageInPlace() const
{
    auto target = redirectTarget();
    // The local server serves the very file the file method sends tabs to.
    if (redirectMethod == RedirectMethod::localServer && target == m_methodPage)
        target = blockedPageForMethod(RedirectMethod::file);
    constexpr std::string_view kFileScheme = "file://";
    if (!target.starts_with(kFileScheme))
        return nullptr;
    auto page = blockedPageInPlace(target.substr(kFileScheme.size()),
                                   LocalFileServer::pageLanguageFor(Configuration::shared().language));
    return page ? std::make_shared<const std::string>(std::move(*page)) : nullptr;
}

bool BlockWebsiteExecutor::isBlocked(const std::string& url) const
{
    const auto host = urlHost(url);
    if (!host || isOwnPage(url, redirectTarget(), localServerPort))
        return false;
    const auto current = lists();
    if (matchesAny(*host, current->exceptions))
        return false;
    return matchesAny(*host, current->urls);
}

void BlockWebsiteExecutor::setRedirectSettling(std::chrono::milliseconds settling)
{
    std::lock_guard lock(m_redirectingMutex);
    m_redirectSettling = settling;
}

bool BlockWebsiteExecutor::countBlock(const platform::BrowserTab& tab, Met met)
{
    {
        const auto now = m_now();
        const auto address = std::string_view(tab.url).substr(0, tab.url.find('#'));
        std::lock_guard lock(m_redirectingMutex);
        const auto counted = m_counted.find(tab.targetId);
        if (counted != m_counted.end() && (now - counted->second.at < m_redirectSettling ||
                                           (met == Met::found && counted->second.address == address)))
            return false;
        m_counted.insert_or_assign(tab.targetId, Counted{now, std::string(address)});
        if (m_counted.size() > kCountedTabsKept)
            m_counted.erase(
                std::min_element(m_counted.begin(), m_counted.end(),
                                 [](const auto& a, const auto& b) { return a.second.at < b.second.at; }));
    }
    Configuration::update([&](Configuration&) {
        ++m_waitingBlocks;
        m_blocksWait = true;
    });
    countWaitingBlocks();
    return true;
}

void BlockWebsiteExecutor::countWaitingBlocks()
{
    if (!m_blocksWait)
        return;
    bool counted = false;
    Configuration::update([&](Configuration& configuration) {
        if (!configuration.runningSession || m_waitingBlocks == 0)
            return;
        configuration.runningSession->numTimesBlockWebsite += m_waitingBlocks;
        m_waitingBlocks = 0;
        m_blocksWait = false;
        counted = true;
    });
    // Blocks are rare: each is on disk before its tab is sent to the blocked page.
    if (counted)
        Configuration::updateAndSave([](Configuration&) {});
}

std::string BlockWebsiteExecutor::noteBlock(const platform::BrowserTab& tab, Met met)
{
    // The host says what was blocked; the full address may carry private details.
    auto host = urlHost(tab.url).value_or(std::string());
    HelperLog::log(countBlock(tab, met) ? "block " + host : "block " + host + ", counted already");
    return host;
}

void BlockWebsiteExecutor::redirect(const std::string& /*browser*/, const platform::BrowserTab& tab)
{
    if (const auto error = m_tabs->navigate(tab, redirectTarget()))
        HelperLog::log("Failed to block: " + *error);
}

std::string BlockWebsiteExecutor::redirectTarget() const
{
    if (auto overriding = blockedPageUrl())
        return *overriding;
    return m_methodPage;
}

std::string BlockWebsiteExecutor::blockedPageForMethod(RedirectMethod method, int localServerPort)
{
    const auto filePage = "file://" + BtConfig::appSupportDirectory() + "/html/blocked.html";
    switch (method) {
    case RedirectMethod::file:
        return filePage;
    case RedirectMethod::localServer:
        if (localServerPort <= 0)
            return filePage;
        return "http://127.0.0.1:" + std::to_string(localServerPort) + "/html/blocked.html";
    case RedirectMethod::remoteServer:
        return ServiceSettings::load().webApiBase + "/blocked.html";
    }
    return filePage;
}

std::string BlockWebsiteExecutor::readTabScript(const std::string& browser, std::int64_t timeout)
{
    const bool isSafari = browser.find("Safari") != std::string::npos;
    return "with timeout of " + std::to_string(timeout) + " seconds\n   tell application \"" + browser +
           (isSafari ? "\" to get the url of front document\nend timeout"
                     : "\" to get the url of the active tab of window 1\nend timeout");
}

std::string BlockWebsiteExecutor::redirectScript(const std::string& browser, const std::string& target,
                                                 std::int64_t timeout)
{
    if (browser.find("Safari") != std::string::npos) {
        return "tell application \"" + browser + "\"\n\twith timeout of " + std::to_string(timeout) +
               " seconds\n\t\tset url of front document to \"" + target + "\"\n\tend timeout\nend tell";
    }
    return "tell application \"" + browser +
           "\"\n set currentWindow to front window\n set currentTab to active tab of currentWindow\n set URL "
           "of "
           "currentTab to \"" +
           target + "\"\nend tell";
}

std::string BlockWebsiteExecutor::pacFileText() const
{
    const auto current = lists();
    std::string text = "function FindProxyForURL(url, host) {\n";
    for (const auto& entry : pacEntries(current->exceptions))
        text += "\tif (" + pacCondition(entry) + ") { return \"DIRECT;\"; }\n";
    const auto blocked = pacEntries(current->urls);
    const auto port = std::to_string(localServerPort);
    // The local server answers no request sent to it as a proxy: its own pages go to it directly.
    if (!blocked.empty() && localServerPort > 0) {
        std::string own;
        for (const auto host : kLocalServerHosts)
            own += std::string(own.empty() ? "" : " || ") + "shExpMatch(url, \"http://" + std::string(host) +
                   ":" + port + "/*\")";
        text += "\tif (" + own + ") { return \"DIRECT;\"; }\n";
    }
    const auto proxy = "PROXY 127.0.0.1:" + port + ";";
    for (const auto& entry : blocked)
        text += "\tif (" + pacCondition(entry) + ") { return \"" + proxy + "\"; }\n";
    text += "   return \"DIRECT;\";\n}";
    return text;
}

bool BlockWebsiteExecutor::writePacFile()
{
    return writePacFileText(pacFileText());
}

std::string directPacFileText()
{
    return "function FindProxyForURL(url, host) {\n   return \"DIRECT;\";\n}";
}

bool writePacFileText(const std::string& text)
{
    const std::filesystem::path path = BtConfig::getPath("html/current.pac", true);
    std::error_code error;
    if (!platform::writeFileAtomically(path, text, error, BtConfig::kPrivateFileMode)) {
        HelperLog::log("Failed to write pac file: " + error.message());
        return false;
    }
    return true;
}

} // namespace calmora
