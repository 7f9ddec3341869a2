#include "platform/DevToolsTabWatch.h"

#include "platform/Base64.h"
#include "platform/BoundedJson.h"
#include "platform/DevToolsRequests.h"
#include "platform/FreedMemory.h"
#include "platform/PageInPlace.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace calmora::platform {

using namespace devtools;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// A page whose messages carry this much within kTrafficWindow is busy (see countTraffic()).
constexpr std::size_t kBusyTraffic = 4 * 1024 * 1024;
constexpr std::chrono::seconds kTrafficWindow{1};

std::int64_t ticks(Clock::time_point time)
{
    return time.time_since_epoch().count();
}

// A text member of a DevTools message, empty when absent or of another kind.
std::string textOf(const json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

const json& memberOf(const json& object, const char* key)
{
    static const json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found != object.end() ? *found : none;
}

bool isWebAddress(const std::string& url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

// The page session a message is of, from its end (where the browser names it), for a message read past;
// empty when it names none. Within a text of the message a quote is escaped, so the name cannot be forged.
std::string sessionAtEnd(std::string_view end)
{
    static constexpr std::string_view kKey = ",\"sessionId\":\"";
    const auto start = end.rfind(kKey);
    if (start == std::string_view::npos || !end.ends_with("\"}"))
        return {};
    const auto id = end.substr(start + kKey.size(), end.size() - 2 - start - kKey.size());
    return id.find('"') == std::string_view::npos ? std::string(id) : std::string();
}

// The address without its fragment: a load never carries it, the address a tab commits does.
std::string_view withoutFragment(std::string_view url)
{
    return url.substr(0, url.find('#'));
}

// A page shown in place of a site's own runs as that site: it may load nothing from anywhere (its
// pictures come inside it), and the browser keeps no copy of it as the site's page.
json pageInPlaceHeaders()
{
    const auto header = [](const char* name, const char* value) {
        return json{{"name", name}, {"value", value}};
    };
    return json::array(
        {header("Content-Type", "text/html; charset=utf-8"), header("Cache-Control", "no-store"),
         header("Content-Security-Policy", "default-src 'none'; img-src data:; "
                                           "style-src 'unsafe-inline'; script-src 'unsafe-inline'")});
}

} // namespace

// One browser endpoint's connection, on a thread of its own that runs its private I/O context: a reader
// that handles what the browser tells, a writer that sends the queued commands and the check-ins, and
// a bound on getting connected. Whichever ends the connection stops the context, and the thread ends.
class DevToolsTabWatch::Connection {
public:
    Connection(std::string browser, std::uint16_t port, TabListener listener, const Options& options,
               std::vector<std::string> heldHosts, std::vector<std::string> exceptedHosts,
               BlockedAddress isBlocked)
        : m_browser(std::move(browser)), m_port(port), m_listener(std::move(listener)), m_options(options),
          m_heldHosts(std::move(heldHosts)), m_exceptedHosts(std::move(exceptedHosts)),
          m_isBlocked(std::move(isBlocked))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Connection()
    {
        m_stopping = true;
        m_context.stop();
        m_thread.join();
    }

    bool isLive() const
    {
        return m_accepted && !m_ended && isAnswering(Clock::now(), m_options.answerTimeout);
    }
    bool hasEnded() const { return m_ended; }
    // Takes effect on the connection's thread, for every page attached.
    void holdLoadsOf(std::vector<std::string> hosts, std::vector<std::string> excepted,
                     BlockedAddress isBlocked)
    {
        asio::post(m_context, [this, hosts = std::move(hosts), excepted = std::move(excepted),
                               isBlocked = std::move(isBlocked)]() mutable {
            m_heldHosts = std::move(hosts);
            m_exceptedHosts = std::move(excepted);
            m_isBlocked = std::move(isBlocked);
            holdLoads();
        });
    }
    Clock::time_point endedAt() const { return Clock::time_point(Clock::duration(m_endedAt.load())); }

private:
    struct PageSession {
        std::string targetId;
        std::string context;            // the browser context the tab belongs to
        bool skipsWorkers = false;      // its loads skip service workers (its network events are on)
        bool busy = false;              // what it sends and receives is too much to be told of
        Clock::time_point trafficSince; // what its messages carried since then (see countTraffic())
        std::size_t traffic = 0;
    };

    // A tab met at a held address whose page is being looked at (see lookAt()).
    struct Look {
        std::string url;
        Clock::time_point since;
        std::optional<int> probeId; // asked, awaiting the answer
    };

    using Looks = std::map<std::string, Look>; // by tab

    void run()
    {
        asio::co_spawn(m_context, read(), [this](std::exception_ptr) { m_context.stop(); });
        asio::co_spawn(m_context, boundConnecting(), asio::detached);
        m_context.run();
        m_accepted = false;
        // Unless the watch is being destroyed, the redirects still awaited are told that no answer
        // will come, so that their tabs are not taken as being sent somewhere any longer.
        if (!m_stopping) {
            for (auto& [id, sent] : m_redirects)
                sent.redirect.done("no answer: the connection to the browser ended");
            for (auto& [targetId, awaited] : m_awaitingAttach)
                awaited.redirect.done("the connection to the browser ended");
            for (auto& [targetId, awaited] : m_awaitingLoad)
                awaited.redirect.done("the connection to the browser ended");
        }
        m_redirects.clear();
        m_awaitingAttach.clear();
        m_awaitingLoad.clear();
        m_endedAt = ticks(Clock::now());
        m_ended = true;
    }

    // Whether the browser counts as still there within `bound`: the check-in awaited, if any, is not
    // overdue, or what the browser sends keeps coming. A browser busy with what its pages do may answer
    // late while it still delivers; taking that for a lost connection would let go of the loads it holds.
    bool isAnswering(Clock::time_point now, std::chrono::milliseconds bound) const
    {
        const auto timeout = Clock::duration(bound).count();
        const auto since = m_checkInSince.load();
        return since == 0 || ticks(now) - since <= timeout || ticks(now) - m_heardAt.load() <= timeout;
    }

    asio::awaitable<void> boundConnecting()
    {
        asio::steady_timer timer(m_context, m_options.connectTimeout);
        co_await timer.async_wait(asio::use_awaitable);
        if (!m_accepted)
            m_context.stop();
    }

    asio::awaitable<void> read()
    {
        const auto version = parseBoundedJson(co_await devtools::httpGet(m_port, "/json/version"));
        const auto path = devtools::channelPath(textOf(version, "webSocketDebuggerUrl"), "");
        if (path.empty())
            throw std::runtime_error("no browser channel");
        co_await devtools::openChannel(m_stream, m_port, path);
        // The loads of the held hosts are held first, so that every tab the connection comes to hear of
        // makes its next load held. Discovery tells of every tab there is at once, then of each one that
        // opens or commits another address; the pages attached tell of their navigations as they start.
        // A target that opens waits until it is attached and let run (see attached()).
        holdLoads();
        m_discoveryId = send("Target.setDiscoverTargets", {{"discover", true}});
        m_autoAttachId = send("Target.setAutoAttach",
                              {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
        m_nextCheckIn = Clock::now() + m_options.checkInInterval;
        asio::co_spawn(m_context, write(), [this](std::exception_ptr failure) {
            if (failure)
                m_context.stop();
        });
        // A message too large to be read whole is a page's network event (what the page sent or
        // received): it is passed by, and the connection goes on.
        for (;;) {
            bool large = false;
            {
                const auto read =
                    co_await devtools::readMessage(m_stream, [this] { m_heardAt = ticks(Clock::now()); });
                large = read.size >= devtools::kLargeMessage;
                const auto message = read.text ? parseBoundedJson(*read.text) : json();
                countTraffic(message.is_object() ? textOf(message, "sessionId")
                                                 : sessionAtEnd(read.text ? *read.text : read.end),
                             read.size);
                if (message.is_object())
                    handle(message);
            }
            if (large)
                returnFreedMemory();
        }
    }

    asio::awaitable<void> write()
    {
        for (;;) {
            while (!m_outbox.empty()) {
                const auto message = std::move(m_outbox.front());
                m_outbox.pop_front();
                co_await m_stream.async_write(asio::buffer(message), asio::use_awaitable);
            }
            m_wake.expires_at(m_nextCheckIn);
            boost::system::error_code cancelled;
            co_await m_wake.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
            if (!cancelled && !checkIn())
                co_return;
        }
    }

    // Asks for a sign of life unless one is still awaited; false (and the context stopped) when the
    // browser has not counted as there for so long that the connection is given up (see isAnswering()).
    // Until then a connection that is not live goes on holding loads: closing it would let them go.
    bool checkIn()
    {
        const auto now = Clock::now();
        m_nextCheckIn = now + m_options.checkInInterval;
        sendAwaited(WaitingSince{now - m_options.checkInInterval});
        // A busy browser may answer a redirect only once the new page has committed, or not at all: one
        // unanswered for as long as a redirect may take is taken as under way.
        std::erase_if(m_redirects, [&](auto& sent) {
            if (now - sent.second.since < m_options.navigationTimeout)
                return false;
            sent.second.redirect.done(std::nullopt);
            return true;
        });
        sendUnheld(WaitingSince{now - m_options.checkInInterval});
        tellUnlooked(now - m_options.pageAnswerTimeout);
        if (!m_attaching)
            lookOverOwnChannels();
        if (m_checkInId) {
            if (!isAnswering(now, m_options.giveUpAfter)) {
                m_context.stop();
                return false;
            }
            return true;
        }
        m_checkInSince = ticks(now);
        m_checkInId = send("Browser.getVersion", json::object());
        return true;
    }

    // Queues a command (for a page's session when `session` is given); its id.
    int send(const std::string& method, json params, const std::string& session = {})
    {
        json command{{"id", m_nextId}, {"method", method}, {"params", std::move(params)}};
        if (!session.empty())
            command["sessionId"] = session;
        m_outbox.push_back(command.dump());
        m_wake.cancel();
        return m_nextId++;
    }

    void handle(const json& message)
    {
        if (const auto id = message.find("id"); id != message.end()) {
            if (!id->is_number_integer())
                return;
            if (id->get<int>() == m_discoveryId) {
                if (message.contains("error"))
                    throw std::runtime_error("target discovery refused");
                m_accepted = true;
            } else if (id->get<int>() == m_autoAttachId) {
                // Without pages attached, tabs are sent elsewhere over channels of their own.
                m_attaching = !message.contains("error");
                if (!m_attaching) {
                    sendAwaited([](const AwaitedRedirect&) { return true; });
                    lookOverOwnChannels();
                }
            } else if (m_holdId && id->get<int>() == *m_holdId) {
                // Where loads cannot be held, navigations are told of as they start.
                if (message.contains("error"))
                    m_holding = false;
                m_holdId.reset();
            } else if (m_checkInId && id->get<int>() == *m_checkInId) {
                m_checkInId.reset();
                m_checkInSince = 0;
            } else if (const auto look = lookAnswered(id->get<int>()); look != m_looking.end()) {
                looked(look, answersPageInPlace(message));
            } else if (const auto sent = m_redirects.find(id->get<int>()); sent != m_redirects.end()) {
                const auto done = std::move(sent->second.redirect.done);
                m_redirects.erase(sent);
                const auto failure = commandFailure(message);
                done(failure.empty() ? std::nullopt : std::optional(failure));
            }
            return;
        }
        const auto method = textOf(message, "method");
        const auto& params = memberOf(message, "params");
        const auto& info = memberOf(params, "targetInfo");
        if (method == "Target.targetCreated" || method == "Target.targetInfoChanged") {
            if (textOf(info, "type") == "page")
                tell(textOf(info, "targetId"), textOf(info, "url"));
        } else if (method == "Target.attachedToTarget") {
            attached(params, info);
        } else if (method == "Target.detachedFromTarget") {
            const auto sessionId = textOf(params, "sessionId");
            m_workerSessions.erase(sessionId);
            if (const auto page = m_pages.find(sessionId); page != m_pages.end()) {
                m_sessionOfTab.erase(page->second.targetId);
                m_pages.erase(page);
            }
        } else if (method == "Target.targetDestroyed") {
            const auto targetId = textOf(params, "targetId");
            m_told.erase(targetId);
            m_startedThroughWorkers.erase(targetId);
            m_looking.erase(targetId);
            for (auto* awaiting : {&m_awaitingAttach, &m_awaitingLoad}) {
                if (const auto awaited = awaiting->find(targetId); awaited != awaiting->end()) {
                    auto redirect = std::move(awaited->second.redirect);
                    awaiting->erase(awaited);
                    redirect.done("the tab was closed");
                }
            }
        } else if (method == "Page.frameStartedNavigating") {
            // The tab's own frame (whose id is the tab's) only: frames inside a page are not tabs. Every
            // navigation is told of, a reload of the same address too.
            // A load that is held is told of once it is (see paused()); one that a service worker may
            // answer, where the page does not skip them, once the worker asks for it (see workerPaused()).
            const auto page = m_pages.find(textOf(message, "sessionId"));
            const auto url = textOf(params, "url");
            if (page == m_pages.end() || textOf(params, "frameId") != page->second.targetId)
                return;
            // Moving on to an address that is not held, the tab shows what it moves to: that is what counts.
            // A held load ends a look as it is held; one that is not (it left before loads were held)
            // leaves the look to tell of the tab.
            if (!(m_holding && isHeld(url))) {
                m_looking.erase(page->second.targetId);
                tell(page->second.targetId, url, true);
            } else if (!page->second.skipsWorkers) {
                m_startedThroughWorkers[page->second.targetId] = url;
            }
        } else if (method == "Network.webSocketCreated" ||
                   (method == "Network.requestWillBeSent" && textOf(params, "type") == "EventSource")) {
            becameBusy(textOf(message, "sessionId"));
        } else if (method == "Page.frameNavigated") {
            newDocument(textOf(message, "sessionId"), memberOf(params, "frame"));
        } else if (method == "ServiceWorker.workerRegistrationUpdated") {
            registrationsUpdated(textOf(message, "sessionId"), memberOf(params, "registrations"));
        } else if (method == "Fetch.requestPaused") {
            if (const auto session = textOf(message, "sessionId"); m_workerSessions.contains(session))
                workerPaused(session, params);
            else
                paused(params);
        }
    }

    // A page attached: its navigations are told of, the loads of held hosts held, and a redirect that
    // waited for it sent, all before a page that opened just now runs: it is sent elsewhere before its
    // first request leaves. A page that opened on a held host is not navigated: its first load is held
    // and answered with the redirect, so that it makes one navigation only. Any other target that
    // waits is let run at once.
    void attached(const json& params, const json& info)
    {
        const auto session = textOf(params, "sessionId");
        if (session.empty())
            return;
        const auto& waitingField = memberOf(params, "waitingForDebugger");
        const bool waiting = waitingField.is_boolean() && waitingField.get<bool>();
        if (textOf(info, "type") == "page") {
            const auto targetId = textOf(info, "targetId");
            auto& page = m_pages[session] = PageSession{};
            page.targetId = targetId;
            page.context = textOf(info, "browserContextId");
            m_sessionOfTab[targetId] = session;
            send("Page.enable", json::object(), session);
            send("ServiceWorker.enable", json::object(), session);
            keepFromHeldHosts(session);
            updateWorkerSkipping(session, page);
            lookWhenAttached(targetId, session, waiting);
            if (const auto awaited = m_awaitingAttach.find(targetId); awaited != m_awaitingAttach.end()) {
                auto redirect = std::move(awaited->second.redirect);
                m_awaitingAttach.erase(awaited);
                if (waiting && m_holding && isHeld(textOf(info, "url")))
                    m_awaitingLoad.insert_or_assign(
                        targetId, AwaitedRedirect{std::move(redirect), Clock::now(), targetId});
                else
                    navigate(session, targetId, std::move(redirect));
            }
        } else if (textOf(info, "type") == "service_worker") {
            m_workerSessions.insert(session);
            if (m_holding)
                holdWorkerLoads(session);
        }
        if (waiting)
            send("Runtime.runIfWaitingForDebugger", json::object(), session);
    }

    // The first loads awaited that `unheld` picks, which the browser will not hold (it went another way):
    // their tabs are sent elsewhere as any other.
    template <typename Picked>
    void sendUnheld(const Picked& unheld)
    {
        for (auto& awaited : takeAwaited(m_awaitingLoad, unheld))
            send({"", awaited.targetId, m_port, "/devtools/page/" + awaited.targetId},
                 std::move(awaited.redirect));
    }

    // Has the browser pause every request to the held hosts before it leaves, in every tab, one that
    // opens too (or none held): a tab's page loads, and whatever else a page or the browser asks of them
    // (a picture, a frame, the page's icon). Held at the browser's level, a new tab's first requests are
    // held as well, which the tab's own session would attach too late for. Only the service workers'
    // own requests are out of its reach: each worker holds them in its own session.
    void holdLoads()
    {
        if (m_heldHosts.empty()) {
            if (std::exchange(m_holding, false)) {
                send("Fetch.disable", json::object());
                for (const auto& session : m_workerSessions)
                    send("Fetch.disable", json::object(), session);
                for (auto& [session, page] : m_pages) {
                    keepFromHeldHosts(session);
                    updateWorkerSkipping(session, page);
                }
            }
            return;
        }
        m_holdId = send("Fetch.enable", {{"patterns", heldPatterns()}});
        m_holding = true;
        for (const auto& session : m_workerSessions)
            holdWorkerLoads(session);
        for (auto& [session, page] : m_pages) {
            keepFromHeldHosts(session);
            updateWorkerSkipping(session, page);
        }
    }

    // A pattern per held host, for requests of any kind before they leave. A pattern holds every address
    // that holds the host anywhere: which of them are blocked is the listener's to say.
    json heldPatterns() const
    {
        json patterns = json::array();
        for (const auto& host : m_heldHosts)
            patterns.push_back({{"urlPattern", "*" + host + "*"}, {"requestStage", "Request"}});
        return patterns;
    }

    // While loads are held, a page keeps the held hosts off the network as a whole (but for the excepted
    // hosts below them), for what its loads bring along that no request interception sees: the request a
    // service worker's navigation preload makes for a navigation the worker answers. The browser drops
    // this with the page's session, so a connection that ends leaves every page as it was; so does
    // turning the page's network events off, after which it is set again (see skipWorkers()).
    void keepFromHeldHosts(const std::string& session)
    {
        json rules = json::array();
        const auto rule = [&](const std::string& pattern, bool offline) {
            rules.push_back({{"urlPattern", pattern},
                             {"offline", offline},
                             {"latency", 0},
                             {"downloadThroughput", -1},
                             {"uploadThroughput", -1}});
        };
        // The first rule a request meets decides: the excepted hosts come first.
        if (m_holding) {
            for (const auto& host : m_exceptedHosts) {
                for (const auto& pattern : hostPatterns(host))
                    rule(pattern, false);
            }
            for (const auto& host : m_heldHosts) {
                for (const auto& pattern : hostPatterns(host))
                    rule(pattern, true);
            }
        }
        send("Network.emulateNetworkConditionsByRule", {{"matchedNetworkConditions", std::move(rules)}},
             session);
    }

    // Address patterns of the host ("example.com") and the names below it, or of the names below it only
    // (".example.com"), on any scheme and port, or of one origin ("127.0.0.1:9463") on any scheme; none
    // for a host that a pattern cannot name as it is.
    static std::vector<std::string> hostPatterns(const std::string& host)
    {
        const auto colon = host.find(':');
        const auto name = std::string_view(host).substr(0, colon);
        const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '.' || c == '_';
        });
        if (!plain || name.find_first_not_of('.') == std::string::npos)
            return {};
        if (colon != std::string::npos) {
            const auto port = std::string_view(host).substr(colon + 1);
            const bool isPort = !port.empty() && std::all_of(port.begin(), port.end(),
                                                             [](unsigned char c) { return std::isdigit(c); });
            if (!isPort || name.starts_with('.'))
                return {};
            return {"*://" + host + "/*"};
        }
        if (host.starts_with('.'))
            return {"*://*" + host + ":*/*"};
        return {"*://" + host + ":*/*", "*://*." + host + ":*/*"};
    }

    // A page whose load a service worker answers makes no request the browser could hold, and brings
    // the worker's update check along: while loads are held, the loads of a page skip service workers
    // wherever a worker could answer a held one. That is any page of a browser context where a worker
    // is registered on a held host (a tab on another site may go there next), and, until its context
    // has told of its workers, any page.
    void updateWorkerSkipping(const std::string& session, PageSession& page)
    {
        const auto scopes = m_workerScopes.find(page.context);
        const bool skip = m_holding && !page.busy &&
                          (scopes == m_workerScopes.end() ||
                           std::any_of(scopes->second.begin(), scopes->second.end(),
                                       [&](const auto& scope) { return isHeld(scope.second); }));
        if (std::exchange(page.skipsWorkers, skip) != skip)
            skipWorkers(session, skip);
    }

    // The service workers registered in the browser context of a page's session, as the page tells of
    // them: each page of a context tells of them all, at first and as they change.
    void registrationsUpdated(const std::string& session, const json& registrations)
    {
        const auto page = m_pages.find(session);
        if (page == m_pages.end() || !registrations.is_array())
            return;
        const auto context = page->second.context;
        auto& scopes = m_workerScopes[context];
        for (const auto& registration : registrations) {
            const auto& deleted = memberOf(registration, "isDeleted");
            if (deleted.is_boolean() && deleted.get<bool>())
                scopes.erase(textOf(registration, "registrationId"));
            else
                scopes[textOf(registration, "registrationId")] = textOf(registration, "scopeURL");
        }
        for (auto& [other, otherPage] : m_pages) {
            if (otherPage.context == context)
                updateWorkerSkipping(other, otherPage);
        }
    }

    // Has the page's loads skip service workers or not. The browser heeds that only with the page's
    // network events on, which tell of all the page sends and receives (its WebSocket messages too): they
    // are on only while they are needed. The browser keeps no copy of the pages' bodies for them.
    void skipWorkers(const std::string& session, bool skip)
    {
        if (skip)
            send("Network.enable", {{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}}, session);
        send("Network.setBypassServiceWorker", {{"bypass", skip}}, session);
        if (!skip) {
            send("Network.disable", json::object(), session);
            keepFromHeldHosts(session);
        }
    }

    // What a service worker asks of the held hosts, whatever it is, is held in its own session.
    void holdWorkerLoads(const std::string& session)
    {
        send("Fetch.enable", {{"patterns", heldPatterns()}}, session);
    }

    // A request of a service worker held. A tab whose load of a held address a worker answers makes no
    // request the browser holds: one that opened there (before its page could be told to skip workers),
    // or a page that does not skip them moving there. The worker asking for the tab's address is taken as
    // the sign: a tab that opened there is sent elsewhere at once rather than at the next check-in (see
    // sendUnheld()), and a moving one is told of now.
    void workerPaused(const std::string& session, const json& params)
    {
        settle(session, params);
        const auto url = textOf(memberOf(params, "request"), "url");
        const auto isAt = [&](const std::string& address) {
            return withoutFragment(address) == withoutFragment(url);
        };
        sendUnheld([&](const AwaitedRedirect& awaited) {
            const auto told = m_told.find(awaited.targetId);
            return told != m_told.end() && isAt(told->second);
        });
        std::vector<std::string> moving;
        std::erase_if(m_startedThroughWorkers, [&](const auto& started) {
            if (!isAt(started.second))
                return false;
            moving.push_back(started.first);
            return true;
        });
        for (const auto& targetId : moving)
            tell(targetId, url, true);
    }

    // A held request that is no tab's own page load (a picture or a frame of a page, the icon the
    // browser fetches for a page, what a service worker asks): it fails where its address is blocked,
    // and goes on where it is not (an excepted host below a held one).
    void settle(const std::string& session, const json& params)
    {
        const auto requestId = textOf(params, "requestId");
        const auto url = textOf(memberOf(params, "request"), "url");
        if (!m_isBlocked || m_isBlocked(url))
            send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "BlockedByClient"}},
                 session);
        else
            send("Fetch.continueRequest", {{"requestId", requestId}}, session);
    }

    // A page whose network events carry much (what it sends and receives: a WebSocket's messages, a
    // stream of events) costs the browser, and this connection, far more than skipping service workers
    // is worth: its network events are turned off, and its loads reach the workers again, until it
    // shows another document. Most such pages say so as they open a WebSocket or an event stream (see
    // becameBusy()); the others by what their events carry. `size` is that of a message of the page
    // session `session`.
    void countTraffic(const std::string& session, std::size_t size)
    {
        const auto found = m_pages.find(session);
        if (found == m_pages.end() || !found->second.skipsWorkers)
            return;
        auto& page = found->second;
        const auto now = Clock::now();
        if (now - page.trafficSince >= kTrafficWindow) {
            page.trafficSince = now;
            page.traffic = 0;
        }
        page.traffic += size;
        if (page.traffic >= kBusyTraffic)
            becameBusy(session);
    }

    // A page that opened a WebSocket or an event stream would have each of its messages told of: its
    // network events go off before the first one comes.
    void becameBusy(const std::string& session)
    {
        const auto found = m_pages.find(session);
        if (found == m_pages.end() || std::exchange(found->second.busy, true))
            return;
        updateWorkerSkipping(session, found->second);
    }

    // A tab showing another document: what its last one sent and received says nothing of it.
    void newDocument(const std::string& session, const json& frame)
    {
        const auto found = m_pages.find(session);
        if (found == m_pages.end() || textOf(frame, "id") != found->second.targetId ||
            !std::exchange(found->second.busy, false))
            return;
        found->second.traffic = 0;
        updateWorkerSkipping(session, found->second);
    }

    // Whether the address is on one of the excepted origins ("127.0.0.1:9463"), as the browser writes it.
    bool isExceptedOrigin(const std::string& url) const
    {
        const auto schemeEnd = url.find("://");
        if (schemeEnd == std::string::npos)
            return false;
        const auto authority = std::string_view(url).substr(schemeEnd + 3);
        const auto end = authority.find_first_of("/?#");
        return std::any_of(m_exceptedHosts.begin(), m_exceptedHosts.end(), [&](const std::string& host) {
            return host.find(':') != std::string::npos && authority.substr(0, end) == host;
        });
    }

    // Whether a load of the address is held.
    bool isHeld(const std::string& url) const
    {
        return std::any_of(m_heldHosts.begin(), m_heldHosts.end(),
                           [&](const std::string& host) { return url.find(host) != std::string::npos; });
    }

    // A held request. The tab's own document: the listener is asked about its address, and it goes on
    // unless the tab is to go elsewhere (see answer()); any other is settled by its address.
    void paused(const json& params)
    {
        const auto requestId = textOf(params, "requestId");
        // A tab's own frame has the tab's id: frames inside a page are not tabs.
        const auto targetId = textOf(params, "frameId");
        const auto url = textOf(memberOf(params, "request"), "url");
        const bool ownDocument = textOf(params, "resourceType") == "Document" &&
                                 (m_told.contains(targetId) || m_sessionOfTab.contains(targetId));
        if (ownDocument) {
            m_startedThroughWorkers.erase(targetId);
            m_looking.erase(targetId);
        }
        // An origin let through whatever the hosts (the helper's own pages) is where tabs are sent: its
        // loads go on as they are, a tab's that is on its way there too.
        if (isExceptedOrigin(url)) {
            send("Fetch.continueRequest", {{"requestId", requestId}});
            return;
        }
        // The first load of a tab that opened on a blocked host: the listener has decided already.
        if (const auto awaited = m_awaitingLoad.find(targetId);
            ownDocument && awaited != m_awaitingLoad.end()) {
            auto redirect = std::move(awaited->second.redirect);
            m_awaitingLoad.erase(awaited);
            m_told[targetId] = url;
            answer(requestId, {url, targetId, m_port, "/devtools/page/" + targetId}, std::move(redirect));
            return;
        }
        if (!ownDocument) {
            settle({}, params);
            return;
        }
        auto redirect = ask(targetId, url, true);
        if (!redirect) {
            // A tab already on its way elsewhere does not load what it was going to meanwhile.
            if (isBeingSent(targetId))
                send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}});
            else
                send("Fetch.continueRequest", {{"requestId", requestId}});
            return;
        }
        answer(requestId, {url, targetId, m_port, "/devtools/page/" + targetId}, std::move(*redirect));
    }

    // Answers the held load of the tab with a redirect: with the page itself where it comes along, else
    // by redirecting the held request to a web address, or by failing it and navigating elsewhere.
    void answer(const std::string& requestId, const BrowserTab& tab, TabRedirect redirect)
    {
        if (redirect.page) {
            const int id =
                send("Fetch.fulfillRequest", {{"requestId", requestId},
                                              {"responseCode", 200},
                                              {"responseHeaders", pageInPlaceHeaders()},
                                              {"body", base64Encode(pageMarkedInPlace(*redirect.page))}});
            m_redirects.emplace(id, AwaitedRedirect{std::move(redirect), Clock::now(), tab.targetId});
            return;
        }
        if (!isWebAddress(redirect.url)) {
            send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "BlockedByClient"}});
            send(tab, std::move(redirect));
            return;
        }
        const json location{{"name", "Location"}, {"value", redirect.url}};
        const int id = send(
            "Fetch.fulfillRequest",
            {{"requestId", requestId}, {"responseCode", 302}, {"responseHeaders", json::array({location})}});
        m_redirects.emplace(id, AwaitedRedirect{std::move(redirect), Clock::now(), tab.targetId});
    }

    bool isBeingSent(const std::string& targetId) const
    {
        return m_awaitingAttach.contains(targetId) || m_awaitingLoad.contains(targetId) ||
               std::any_of(m_redirects.begin(), m_redirects.end(),
                           [&](const auto& sent) { return sent.second.targetId == targetId; });
    }

    // Tells the listener of a tab's address: a navigation as it starts (`starting`), and an address the
    // browser reports for the tab only when it is not the one last told of, so that a navigation is
    // told of once, not again as it commits.
    void tell(const std::string& targetId, const std::string& url, bool starting = false, bool met = false)
    {
        if (!starting && m_holding && isHeld(url) && !targetId.empty() && !isToldOf(targetId, url)) {
            lookAt(targetId, url);
            return;
        }
        if (auto redirect = ask(targetId, url, starting, met))
            send({url, targetId, m_port, "/devtools/page/" + targetId}, std::move(*redirect));
    }

    // Whether the tab's address is the one last told of (a page shown in place commits its address with
    // the fragment its held load did not carry).
    bool isToldOf(const std::string& targetId, const std::string& url) const
    {
        const auto told = m_told.find(targetId);
        return told != m_told.end() && withoutFragment(told->second) == withoutFragment(url);
    }

    // A tab met at a held address, not moving there: one the connection finds as it starts, or one whose
    // move it did not see begin. It may show a page shown in place there before (by this connection, an
    // earlier one, or a helper that has ended since), which is left as it is; else it is told of as any
    // other. Its page is asked once the tab is attached: a tab that opens shows nothing yet.
    void lookAt(const std::string& targetId, const std::string& url)
    {
        m_told[targetId] = url;
        if (!m_attaching) {
            lookOverOwnChannel(
                m_looking.insert_or_assign(targetId, Look{url, Clock::now(), std::nullopt}).first);
            return;
        }
        auto& look = m_looking[targetId] = Look{url, Clock::now(), std::nullopt};
        if (const auto session = m_sessionOfTab.find(targetId); session != m_sessionOfTab.end())
            look.probeId = send("Runtime.evaluate", pageInPlaceProbe(), session->second);
    }

    // A tab looked at is attached: its page is asked, but for a tab that opens, which shows nothing yet.
    // That one is told of at once, and where it is to go elsewhere its first load waits to be held (see
    // attached()).
    void lookWhenAttached(const std::string& targetId, const std::string& session, bool opening)
    {
        const auto look = m_looking.find(targetId);
        if (look == m_looking.end() || look->second.probeId)
            return;
        if (!opening) {
            look->second.probeId = send("Runtime.evaluate", pageInPlaceProbe(), session);
            return;
        }
        const auto url = std::move(look->second.url);
        m_looking.erase(look);
        if (auto redirect = ask(targetId, url, true))
            m_awaitingAttach.insert_or_assign(targetId,
                                              AwaitedRedirect{std::move(*redirect), Clock::now(), targetId});
    }

    Looks::iterator lookAnswered(int id)
    {
        return std::find_if(m_looking.begin(), m_looking.end(),
                            [id](const auto& look) { return look.second.probeId == id; });
    }

    // A look at a tab's page ended: a page shown in place stays, any other is told of.
    void looked(Looks::iterator look, bool shownInPlace)
    {
        const auto targetId = look->first;
        const auto url = std::move(look->second.url);
        m_looking.erase(look);
        if (!shownInPlace)
            tell(targetId, url, true, true);
    }

    // The looks begun before `before` and still unanswered: their tabs are told of as any other, so that
    // a page that does not answer at all is not left on a held address. A page that is only slow to
    // answer, on a crowded machine, is given far longer (see Options::pageAnswerTimeout).
    void tellUnlooked(Clock::time_point before)
    {
        for (auto look = m_looking.begin(); look != m_looking.end();) {
            const auto next = std::next(look);
            if (look->second.since < before)
                looked(look, false);
            look = next;
        }
    }

    // Without pages attached, the looks waiting for their page go over channels of their own.
    void lookOverOwnChannels()
    {
        for (auto look = m_looking.begin(); look != m_looking.end();) {
            const auto next = std::next(look);
            if (!look->second.probeId)
                lookOverOwnChannel(look);
            look = next;
        }
    }
    // A page that does not answer in time is asked again at the next check-in.
    void lookOverOwnChannel(Looks::iterator look)
    {
        const auto seen = lookAtTabPage(m_port, "/devtools/page/" + look->first, m_options.navigationTimeout);
        if (seen != PageLook::unanswered)
            looked(look, seen == PageLook::shownInPlace);
    }

    // Where the listener wants the tab that moves to `url` (see tell()).
    std::optional<TabRedirect> ask(const std::string& targetId, const std::string& url, bool starting,
                                   bool met = false)
    {
        if (targetId.empty() || url.empty())
            return std::nullopt;
        auto& told = m_told[targetId];
        // A page shown in place commits its address with the fragment its held load did not carry.
        if (withoutFragment(told) == withoutFragment(url) && !starting)
            return std::nullopt;
        told = url;
        auto redirect = m_listener(m_browser, {url, targetId, m_port, "/devtools/page/" + targetId, met});
        // The time the listener took is not the browser's: a check-in awaited meanwhile starts afresh.
        if (m_checkInId)
            m_checkInSince = ticks(Clock::now());
        return redirect;
    }

    // Sends the tab elsewhere over the page session attached to it, without waiting for the answer. A tab
    // that has just opened is attached a moment after it is told of: its redirect waits for that (at
    // most until the next check-in); without pages attached, it goes over a channel of its own, waiting.
    void send(const BrowserTab& tab, TabRedirect redirect)
    {
        if (const auto session = m_sessionOfTab.find(tab.targetId); session != m_sessionOfTab.end()) {
            navigate(session->second, tab.targetId, std::move(redirect));
            return;
        }
        if (m_attaching) {
            m_awaitingAttach.insert_or_assign(
                tab.targetId, AwaitedRedirect{std::move(redirect), Clock::now(), tab.targetId});
            return;
        }
        redirect.done(navigateTab(m_port, tab.webSocketPath, redirect.url, m_options.navigationTimeout));
    }

    void navigate(const std::string& session, const std::string& targetId, TabRedirect redirect)
    {
        const int id = send("Page.navigate", {{"url", redirect.url}}, session);
        m_redirects.emplace(id, AwaitedRedirect{std::move(redirect), Clock::now(), targetId});
    }

    // The redirects waiting for their tab to be attached that `late` picks, over channels of their own.
    template <typename Picked>
    void sendAwaited(const Picked& late)
    {
        for (auto& awaited : takeAwaited(m_awaitingAttach, late))
            awaited.redirect.done(navigateTab(m_port, "/devtools/page/" + awaited.targetId,
                                              awaited.redirect.url, m_options.navigationTimeout));
    }

    // Takes the redirects of `awaiting` that `picked` picks out of it.
    template <typename Awaiting, typename Picked>
    static std::vector<typename Awaiting::mapped_type> takeAwaited(Awaiting& awaiting, const Picked& picked)
    {
        std::vector<typename Awaiting::mapped_type> taken;
        std::erase_if(awaiting, [&](auto& awaited) {
            if (!picked(std::as_const(awaited.second)))
                return false;
            taken.push_back(std::move(awaited.second));
            return true;
        });
        return taken;
    }

    struct AwaitedRedirect {
        TabRedirect redirect;
        Clock::time_point since;
        std::string targetId;
    };

    // Picks the redirects that wait since before `before`.
    struct WaitingSince {
        Clock::time_point before;
        bool operator()(const AwaitedRedirect& awaited) const { return awaited.since < before; }
    };

    const std::string m_browser;
    const std::uint16_t m_port;
    const TabListener m_listener;
    const Options m_options;
    asio::io_context m_context;
    websocket::stream<tcp::socket> m_stream{m_context};
    asio::steady_timer m_wake{m_context};
    // Only the connection's thread touches these.
    std::deque<std::string> m_outbox;
    int m_nextId = 1;
    int m_discoveryId = 0;
    std::optional<int> m_checkInId;
    Clock::time_point m_nextCheckIn;
    std::map<std::string, PageSession> m_pages;              // by page session
    std::map<std::string, std::string> m_sessionOfTab;       // tab -> page session
    std::map<std::string, std::string> m_told;               // tab -> the address last told of
    std::map<int, AwaitedRedirect> m_redirects;              // sent, awaiting the answer, by command id
    std::map<std::string, AwaitedRedirect> m_awaitingAttach; // by tab
    std::map<std::string, AwaitedRedirect> m_awaitingLoad;   // by tab: its first load, to be held
    Looks m_looking;
    // Tab -> the held address it started to, where a service worker may answer it (see workerPaused()).
    std::map<std::string, std::string> m_startedThroughWorkers;
    std::set<std::string> m_workerSessions; // service worker sessions
    // Browser context -> service worker registration -> its scope, once a page of the context told.
    std::map<std::string, std::map<std::string, std::string>> m_workerScopes;
    std::vector<std::string> m_heldHosts;
    std::vector<std::string> m_exceptedHosts;
    BlockedAddress m_isBlocked;
    bool m_holding = false;      // the browser holds the loads of the held hosts
    std::optional<int> m_holdId; // Fetch.enable sent, awaiting the answer
    int m_autoAttachId = 0;
    bool m_attaching = true; // pages are attached as they open (until the browser refuses)
    std::atomic<bool> m_stopping{false};
    // Read by other threads.
    std::atomic<bool> m_accepted{false};
    std::atomic<bool> m_ended{false};
    std::atomic<std::int64_t> m_checkInSince{0}; // a check-in awaited since then; 0: none
    std::atomic<std::int64_t> m_heardAt{0};      // when the browser last sent anything
    std::atomic<std::int64_t> m_endedAt{0};
    std::thread m_thread;
};

DevToolsTabWatch::DevToolsTabWatch(Endpoints endpoints, TabListener listener, Options options)
    : m_endpoints(std::move(endpoints)), m_listener(std::move(listener)), m_options(options)
{
}

DevToolsTabWatch::~DevToolsTabWatch()
{
    std::map<std::uint16_t, std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    connections.clear();
}

void DevToolsTabWatch::watch(const std::string& browser)
{
    const auto ports = m_endpoints(browser);
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    for (const auto port : ports) {
        auto& connection = m_connections[port];
        if (connection && (!connection->hasEnded() || now - connection->endedAt() < m_options.retryPause))
            continue;
        connection.reset();
        connection = std::make_unique<Connection>(browser, port, m_listener, m_options, m_heldHosts,
                                                  m_exceptedHosts, m_isBlocked);
    }
}

void DevToolsTabWatch::holdLoadsOf(std::vector<std::string> hosts, std::vector<std::string> excepted,
                                   BlockedAddress isBlocked)
{
    std::lock_guard lock(m_mutex);
    m_heldHosts = std::move(hosts);
    m_exceptedHosts = std::move(excepted);
    m_isBlocked = std::move(isBlocked);
    for (const auto& [port, connection] : m_connections)
        connection->holdLoadsOf(m_heldHosts, m_exceptedHosts, m_isBlocked);
}

bool DevToolsTabWatch::isLive(std::uint16_t port) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_connections.find(port);
    return found != m_connections.end() && found->second->isLive();
}

} // namespace calmora::platform
