#include "platform/DevToolsBrowserTabs.h"

#include "platform/BrowserPrograms.h"
#include "platform/ProcessList.h"

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace calmora::platform {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::size_t kReplyLimit = 8 * 1024 * 1024;

std::optional<std::uint16_t> portFromText(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The value of "--name=value" among the arguments.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, std::string_view name)
{
    const auto prefix = std::string(name) + "=";
    for (const auto& argument : arguments) {
        if (argument.starts_with(prefix))
            return argument.substr(prefix.size());
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint16_t> DevToolsBrowserTabs::debuggingPortOfProcess(std::vector<std::string> arguments)
{
    // Chromium rewrites its process title once it runs: its command line then reads as one text, the
    // arguments joined by blanks. Such a title is split at its blanks (a profile path with a blank is
    // lost either way).
    if (arguments.size() == 1 && arguments[0].find(' ') != std::string::npos) {
        const std::string title = arguments[0];
        arguments.clear();
        std::size_t start = 0;
        while (start <= title.size()) {
            auto end = title.find(' ', start);
            if (end == std::string::npos)
                end = title.size();
            if (end > start)
                arguments.push_back(title.substr(start, end - start));
            start = end + 1;
        }
    }
    // Helper processes (renderers, GPU, ...) carry --type= and never hold the endpoint.
    if (optionValue(arguments, "--type"))
        return std::nullopt;
    if (const auto port = optionValue(arguments, "--remote-debugging-port")) {
        if (const auto value = portFromText(*port))
            return value;
    }
    if (const auto folder = optionValue(arguments, "--user-data-dir"))
        return DevToolsBrowserTabs::activePortInProfile(*folder);
    return std::nullopt;
}

namespace {

// Why a request failed: a refused connection (nobody listens: the browser is gone) or anything else.
struct RequestFailure {
    bool refused = false;
    bool timedOut = false;
    std::string reason;
};

// Runs one request to completion or until `timeout` ran out, whichever comes first.
std::optional<std::string> runBounded(asio::awaitable<std::string> task, std::chrono::milliseconds timeout,
                                      RequestFailure& failure)
{
    asio::io_context context;
    std::optional<std::string> result;
    asio::co_spawn(context, std::move(task), [&](std::exception_ptr exception, std::string value) {
        if (!exception) {
            result = std::move(value);
            return;
        }
        try {
            std::rethrow_exception(exception);
        } catch (const boost::system::system_error& error) {
            failure.refused = error.code() == asio::error::connection_refused;
            failure.reason = error.code().message();
        } catch (const std::exception& error) {
            failure.reason = error.what();
        }
    });
    context.run_for(timeout);
    failure.timedOut = !result && failure.reason.empty();
    if (failure.timedOut)
        failure.reason = "no answer within " + std::to_string(timeout.count()) + " ms";
    return result;
}

tcp::endpoint loopback(std::uint16_t port)
{
    return {asio::ip::make_address_v4("127.0.0.1"), port};
}

std::string hostField(std::uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

asio::awaitable<std::string> httpGet(std::uint16_t port, std::string target)
{
    tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect(loopback(port), asio::use_awaitable);
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, hostField(port));
    co_await http::async_write(socket, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(kReplyLimit);
    co_await http::async_read(socket, buffer, parser, asio::use_awaitable);
    if (parser.get().result() != http::status::ok)
        throw std::runtime_error("GET " + target + " answered " + std::to_string(parser.get().result_int()));
    co_return parser.release().body();
}

// Sends one command over a tab's WebSocket and gives the error text of its answer (empty when none).
// `sent` is set once the command has gone out.
asio::awaitable<std::string> sendCommand(std::uint16_t port, std::string path, std::string command,
                                         bool* sent)
{
    websocket::stream<tcp::socket> stream(co_await asio::this_coro::executor);
    co_await stream.next_layer().async_connect(loopback(port), asio::use_awaitable);
    stream.read_message_max(kReplyLimit);
    co_await stream.async_handshake(hostField(port), path, asio::use_awaitable);
    co_await stream.async_write(asio::buffer(command), asio::use_awaitable);
    *sent = true;
    for (;;) {
        beast::flat_buffer buffer;
        co_await stream.async_read(buffer, asio::use_awaitable);
        const auto answer = nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        if (!answer.is_object() || answer.value("id", 0) != 1)
            continue; // an event, not our answer
        if (const auto error = answer.find("error"); error != answer.end())
            co_return error->is_object() ? error->value("message", std::string("refused")) : error->dump();
        if (const auto result = answer.find("result"); result != answer.end() && result->is_object()) {
            if (const auto text = result->find("errorText"); text != result->end() && text->is_string())
                co_return text->get<std::string>();
        }
        co_return std::string();
    }
}

std::filesystem::path configHome()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".config";
}

// The most recently active page of a /json/list answer (the browser lists them by activity).
std::optional<BrowserTab> frontPage(const nlohmann::json& targets, std::uint16_t port)
{
    if (!targets.is_array())
        return std::nullopt;
    for (const auto& target : targets) {
        if (!target.is_object() || target.value("type", std::string()) != "page")
            continue;
        BrowserTab tab;
        tab.url = target.value("url", std::string());
        tab.targetId = target.value("id", std::string());
        tab.port = port;
        // Only the path of the advertised channel is used: the connection always goes to 127.0.0.1.
        const auto advertised = target.value("webSocketDebuggerUrl", std::string());
        const auto schemeEnd = advertised.find("://");
        const auto pathStart =
            schemeEnd == std::string::npos ? std::string::npos : advertised.find('/', schemeEnd + 3);
        tab.webSocketPath =
            pathStart == std::string::npos ? "/devtools/page/" + tab.targetId : advertised.substr(pathStart);
        return tab;
    }
    return std::nullopt;
}

} // namespace

DevToolsBrowserTabs::Options DevToolsBrowserTabs::defaultOptions()
{
    const auto config = configHome();
    Options options;
    options.profileFolders["Google Chrome"] = {config / "chromium", config / "google-chrome",
                                               config / "google-chrome-beta",
                                               config / "google-chrome-unstable"};
    options.profileFolders["Microsoft Edge"] = {config / "microsoft-edge", config / "microsoft-edge-beta",
                                                config / "microsoft-edge-dev"};
    return options;
}

DevToolsBrowserTabs::DevToolsBrowserTabs(Options options) : m_options(std::move(options)) {}

std::optional<std::uint16_t>
DevToolsBrowserTabs::activePortInProfile(const std::filesystem::path& profileFolder)
{
    std::ifstream file(profileFolder / "DevToolsActivePort");
    std::string firstLine;
    if (!file || !std::getline(file, firstLine))
        return std::nullopt;
    return portFromText(firstLine);
}

std::vector<DevToolsBrowserTabs::RunningBrowser> DevToolsBrowserTabs::runningBrowsers(bool lookNow)
{
    if (!m_options.scanProcesses)
        return {};
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    if (lookNow || !m_lastLook || now - *m_lastLook >= m_options.rescanInterval) {
        m_running.clear();
        m_lastLook = now;
        for (const pid_t pid : listProcessIds()) {
            const auto executable = executablePath(pid);
            const auto browser = executable ? browserNameForExecutable(*executable) : std::nullopt;
            if (!browser)
                continue;
            const auto arguments = commandLine(pid);
            const auto port = arguments ? debuggingPortOfProcess(*arguments) : std::nullopt;
            const auto stamp = processStamp(pid);
            if (port && stamp)
                m_running.push_back({*browser, *port, pid, *stamp});
        }
        return m_running;
    }
    // A browser that ended (or whose process id now belongs to another process) is gone.
    std::erase_if(m_running,
                  [](const RunningBrowser& running) { return processStamp(running.pid) != running.stamp; });
    return m_running;
}

std::vector<std::uint16_t> DevToolsBrowserTabs::profilePorts(const std::string& browser) const
{
    std::vector<std::uint16_t> ports;
    if (const auto folders = m_options.profileFolders.find(browser);
        folders != m_options.profileFolders.end()) {
        for (const auto& folder : folders->second) {
            if (const auto port = activePortInProfile(folder))
                ports.push_back(*port);
        }
    }
    return ports;
}

std::vector<std::uint16_t> DevToolsBrowserTabs::endpoints(const std::string& browser)
{
    std::vector<std::uint16_t> ports;
    const auto add = [&ports](std::uint16_t port) {
        if (std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
    };
    auto running = runningBrowsers(false);
    const auto isThisBrowser = [&browser](const RunningBrowser& found) {
        return found.browser == browser;
    };
    // A browser the window list shows running but none is known of yet: it may have just started.
    if (m_options.scanProcesses && std::none_of(running.begin(), running.end(), isThisBrowser))
        running = runningBrowsers(true);
    for (const auto& found : running) {
        if (isThisBrowser(found))
            add(found.port);
    }
    for (const auto port : profilePorts(browser))
        add(port);
    return ports;
}

std::vector<std::string> DevToolsBrowserTabs::reachableBrowsers()
{
    std::vector<std::string> browsers;
    const auto add = [&browsers](const std::string& browser) {
        if (std::find(browsers.begin(), browsers.end(), browser) == browsers.end())
            browsers.push_back(browser);
    };
    for (const auto& found : runningBrowsers(false))
        add(found.browser);
    for (const auto& [browser, folders] : m_options.profileFolders) {
        if (!profilePorts(browser).empty())
            add(browser);
    }
    return browsers;
}

ActiveTabs DevToolsBrowserTabs::activeTabs(const std::string& browser)
{
    ActiveTabs active;
    for (const auto port : endpoints(browser)) {
        RequestFailure failure;
        const auto body = runBounded(httpGet(port, "/json/list"), m_options.timeout, failure);
        if (!body) {
            // A port file left behind by a browser that has ended: nobody listens there.
            if (!failure.refused)
                active.errors.push_back(browser + " on port " + std::to_string(port) + ": " + failure.reason);
            continue;
        }
        const auto targets = nlohmann::json::parse(*body, nullptr, false);
        if (targets.is_discarded()) {
            active.errors.push_back(browser + " on port " + std::to_string(port) +
                                    ": the tab list is not JSON");
            continue;
        }
        if (auto tab = frontPage(targets, port))
            active.tabs.push_back(std::move(*tab));
    }
    return active;
}

std::optional<std::string> DevToolsBrowserTabs::navigate(const BrowserTab& tab, const std::string& url)
{
    const nlohmann::json command{{"id", 1}, {"method", "Page.navigate"}, {"params", {{"url", url}}}};
    RequestFailure failure;
    bool sent = false;
    const auto error = runBounded(sendCommand(tab.port, tab.webSocketPath, command.dump(), &sent),
                                  m_options.navigationTimeout, failure);
    // A busy browser may answer only once the new page has committed: a command that went out and
    // got no answer in time is taken as under way (the next check sees whether the tab moved).
    if (!error && sent && failure.timedOut)
        return std::nullopt;
    if (!error)
        return failure.reason;
    if (!error->empty())
        return *error;
    return std::nullopt;
}

} // namespace calmora::platform
