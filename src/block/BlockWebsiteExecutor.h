#pragma once

#include "block/WebsiteBlocking.h"
#include "platform/BrowserTabs.h"
#include "platform/SerialQueue.h"
#include "records/Configuration.h"
#include "values/Blocklist.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calmora {

// Keeps blocked websites out of reach during one focus session: on each tick it is handed the running
// browsers, reads the address of each one's active tab on a thread of its own ("blockwebsite") and
// sends a tab on a blocked host to the blocked page, counting each redirect into the running session.
// Where the tab layer can tell of tabs as they change, a browser's tabs are handled as they open and
// navigate, and reading them once a second is the fall-back for a browser that stopped telling.
// Its host sets also make the proxy auto-configuration file.
//
// Made through a shared_ptr, a queued check keeps its executor alive: a session stops at once, and a
// check under way finishes on its own (its redirect counts into whatever session runs by then).
class BlockWebsiteExecutor final : public WebsiteBlocking,
                                   public std::enable_shared_from_this<BlockWebsiteExecutor> {
public:
    using HostSet = std::set<std::string>;
    using RedirectMethod = Configuration::RedirectMethod;

    // Port of the helper's local HTTP server and of the proxy entry in the auto-configuration file.
    static constexpr int kLocalServerPort = 9463;
    // The redirect method comes from the shared settings; the browsers are reached through `tabs`.
    // `localServerPort` is the port the helper's local server holds (0 when it holds none): the
    // blocked page of `localServer` and the proxy entry of the auto-configuration file point there.
    // The blocked page of the redirect method is found once, for the whole session.
    BlockWebsiteExecutor(const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist,
                         std::shared_ptr<platform::BrowserTabs> tabs);
    BlockWebsiteExecutor(const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist,
                         std::shared_ptr<platform::BrowserTabs> tabs, RedirectMethod redirectMethod,
                         int localServerPort = kLocalServerPort);
    // An executor not made through a shared_ptr waits for a check already under way to end.
    ~BlockWebsiteExecutor() override;

    // Every address of the blocklist's website categories and websites and every custom website, as
    // written (the blocked entries' flags are not looked at); empty without a blocklist.
    static HostSet hostSet(const BlocklistPtr& blocklist);

    // WebsiteBlocking
    // Queues one check of `browsers` unless a check is still queued or running (then this one is
    // dropped), or there is nothing to check: no browser given and none the tab layer may reach
    // without a window. Returns at once.
    void check(const std::optional<std::vector<std::string>>& browsers) override;
    void updateLists(const BlocklistPtr& blocklist, const BlocklistPtr& exceptionlist) override;
    // Writes "html/current.pac" in the base folder atomically; false (and a log line) on failure.
    bool writePacFile() override;
    // Returns at once on the checks' own thread.
    void finishChecks() override;
    void sessionStored() override { countWaitingBlocks(); }
    void sessionEnded() override;

    // The proxy auto-configuration text: excepted hosts go direct, blocked hosts to the local port,
    // everything else direct. Entries that are not host names are left out with a log line.
    std::string pacFileText() const;

    // Whether the address's host is blocked: exceptions first, then blocked entries, on whole labels.
    // The blocked page itself and the local server's port are never blocked.
    bool isBlocked(const std::string& url) const;

    // The checks of one pass, in list order, then of the other browsers the tab layer can reach (the
    // body of a queued check).
    void runCheck(const std::optional<std::vector<std::string>>& browsers);
    // Reads the active tabs of one browser and sends each blocked one to the blocked page (but one that
    // shows it in place already, see blockTab()). The
    // browser's endpoints are watched from then on: a watched endpoint that answers is not read, its
    // tabs are handled as they change (see tabChanged); reading them is the fall-back.
    void checkBrowser(const std::string& browser);
    // A tab that opened or started moving to another address, told by the tab watch on a thread of its
    // own: when its host is blocked, the block is counted and logged as a check does, and the watch
    // sends the tab to the blocked page at once (again, uncounted, when it is on its way there already).
    std::optional<platform::TabRedirect> tabChanged(const std::string& browser,
                                                    const platform::BrowserTab& tab);
    // Sends the tab to the blocked page, waiting.
    void redirect(const std::string& browser, const platform::BrowserTab& tab);

    // Where a blocked tab is sent: the process-wide blocked page when one is set, else the page of
    // the redirect method.
    std::string redirectTarget() const;
    // The blocked page of a redirect method; `localServer` without a local server (port 0) falls back
    // to the page of `file`.
    static std::string blockedPageForMethod(RedirectMethod method, int localServerPort = kLocalServerPort);
    // The blocked page as one document, for a tab whose load of a blocked host is held to be shown in
    // place: when the page is one of this machine's (a file, or the local server's copy of the base
    // folder's page); else nothing, and the tab is sent to the page's address.
    std::shared_ptr<const std::string> pageInPlace() const;

    // What each browser is asked, in the browsers' own scripting words; the tab layer carries it out.
    static std::string readTabScript(const std::string& browser, std::int64_t timeout);
    static std::string redirectScript(const std::string& browser, const std::string& target,
                                      std::int64_t timeout);

    bool isExecuting() const { return m_isExecuting.load(); }
    // How long after a tab was counted, and after its redirect ended, it is not counted again, wherever
    // it is met: the browser may take a second or more to show the blocked page after a redirect is
    // answered. Tests shorten it.
    void setRedirectSettling(std::chrono::milliseconds settling);
    // How long a blocked tab whose page does not answer the look at it is left as it is (see
    // isLeftWhereItIs()). Tests shorten it.
    void setPageAnswerWait(std::chrono::milliseconds wait) { m_pageAnswerWait = wait; }
    // The clock both are measured on. Tests set their own, before the executor is used.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(Clock clock) { m_now = std::move(clock); }
    const RedirectMethod redirectMethod;
    const int localServerPort;
    // Seconds a browser may take to answer; the tab layer keeps its own shorter bounds.
    const std::int64_t timeout = 120;

private:
    // Sends one tab to the blocked page when its host is blocked, waiting.
    void blockTab(const std::string& browser, const platform::BrowserTab& tab);
    // Whether a blocked tab stays as it is: it shows the blocked page in place (by this session, an
    // earlier one, or a helper that ended since), so it is counted already and keeps the site's address,
    // which a reload after the session brings back; or its page has not answered the look yet. A page
    // only slow to answer on a crowded machine is no visit of the site; one that stays silent for
    // m_pageAnswerWait is sent on as any other.
    bool isLeftWhereItIs(const platform::BrowserTab& tab);
    // Whether the tab is blocked and not being sent to the blocked page already; it is from then on,
    // until redirectEnded().
    bool startRedirect(const platform::BrowserTab& tab);
    void redirectEnded(const std::string& targetId);
    // How a blocked tab was met: moving there, as its watch tells, or found there by a check (or by its
    // watch, see BrowserTab::metThere).
    enum class Met { moving, found };
    // Counts the block (see countBlock) and logs it; the host the log names.
    std::string noteBlock(const platform::BrowserTab& tab, Met met);
    // Counts a blocked tab into the running session and has "config.json" hold the count before the tab
    // is sent anywhere, so a helper that ends right after loses nothing. A tab is counted once however
    // many times it is sent while the browser settles, and a tab a check finds at the very address it was
    // counted at last is the same visit still (a browser on a crowded machine may take seconds to move
    // it). Whether it was counted.
    bool countBlock(const platform::BrowserTab& tab, Met met);
    // Loads are held while the session is still starting (setting the proxy can take seconds), before
    // it is stored as the running session: what is blocked meanwhile counts into it once it is.
    void countWaitingBlocks();

    struct Lists {
        HostSet urls;
        HostSet exceptions;
    };
    std::shared_ptr<const Lists> lists() const;
    // isBlocked() for the tab watch.
    platform::BlockedAddress blockedAddress() const;

    const std::string m_methodPage;
    std::shared_ptr<platform::BrowserTabs> m_tabs;
    mutable std::mutex m_listsMutex;
    std::shared_ptr<const Lists> m_lists;
    std::atomic<bool> m_isExecuting{false};
    // The tabs being sent to the blocked page: a tab met by a check and by its watch at once is sent
    // (and counted) once.
    std::mutex m_redirectingMutex;
    std::set<std::string> m_redirecting;
    // When and where each tab was last counted: a browser may take a second or more to show the blocked
    // page after a redirect is answered, and a check meanwhile sends the tab again without counting it
    // again. The most recent kCountedTabsKept tabs are kept.
    struct Counted {
        std::chrono::steady_clock::time_point at; // counted, or its redirect ended since
        std::string address;                      // without its fragment
    };
    static constexpr std::size_t kCountedTabsKept = 1024;
    std::map<std::string, Counted> m_counted;
    std::chrono::milliseconds m_redirectSettling{std::chrono::seconds(3)};
    // Since when each tab a check met has left its page's look unanswered (the checks' own thread only).
    std::map<std::string, std::chrono::steady_clock::time_point> m_unanswered;
    std::atomic<std::chrono::milliseconds> m_pageAnswerWait{platform::kPageAnswerWait};
    Clock m_now = [] {
        return std::chrono::steady_clock::now();
    };
    // The blocks not yet counted into a running session. Changed only inside Configuration::update, so
    // that no block is counted twice or lost.
    std::int64_t m_waitingBlocks = 0;
    // Whether any wait, looked at without the settings' lock.
    std::atomic<bool> m_blocksWait{false};
    std::unique_ptr<platform::SerialQueue> m_queue;
    // The watch of the session's tabs, until the session ends. Stopped first of all (in the destructor),
    // so a listener call under way still finds everything. Held only for the short calls made on it,
    // so that ending the session waits for none of a check's waits on a browser.
    mutable std::mutex m_watchMutex;
    std::unique_ptr<platform::TabWatch> m_watch;
};

// The proxy auto-configuration that sends every host direct: what proxy mode points at while a
// session blocks no website.
std::string directPacFileText();
// Writes `text` as "html/current.pac" in the base folder, atomically and owner-only; false (and a log
// line) on failure.
bool writePacFileText(const std::string& text);

} // namespace calmora
