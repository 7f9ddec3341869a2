#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/stream_fwd.hpp>
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace calmora::platform::devtools {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The largest answer read from a browser: a tab list of a few hundred tabs fits many times over.
constexpr std::size_t kReplyLimit = 8 * 1024 * 1024;
// How much of a message over kReplyLimit is read at a time on the way past it.
constexpr std::size_t kReadPastChunk = 64 * 1024;
// After a message of this size or more, the memory it took is handed back (platform::returnFreedMemory):
// otherwise its pages would stay with the process.
constexpr std::size_t kLargeMessage = 1024 * 1024;

boost::asio::ip::tcp::endpoint loopback(std::uint16_t port);
// The Host header (and WebSocket host) for a browser's port on 127.0.0.1.
std::string hostField(std::uint16_t port);

// The path of a debugging channel a browser advertises ("ws://host:port/devtools/..."), or `fallback`
// when it advertises none: the connection always goes to 127.0.0.1, whatever host it names.
std::string channelPath(std::string_view advertised, std::string fallback);

// Connects `stream` to the debugging channel `path` of the browser's port, for readMessage().
boost::asio::awaitable<void> openChannel(websocket::stream<tcp::socket>& stream, std::uint16_t port,
                                         const std::string& path);
// How much of the end of a message read past is kept: a browser names the page session a message is of
// at its end.
constexpr std::size_t kKeptEnd = 256;

// A message read from a channel: whole, or, when it was larger than kReplyLimit, only its end.
struct ChannelMessage {
    std::optional<std::string> text; // none for a message read past
    std::string end;                 // the last kKeptEnd bytes of a message read past
    std::size_t size = 0;            // the size of the whole message
};

// The next message on a channel. One larger than kReplyLimit is read past as it comes, nothing of it kept
// but its end, and the channel stays open for the messages after it: the network events of a page carry
// what the page sends and receives, of any size, so the size of a message must never cost the channel.
// `heard`, where given, is called whenever a part of the message has come.
boost::asio::awaitable<ChannelMessage> readMessage(websocket::stream<tcp::socket>& stream,
                                                   std::function<void()> heard = {});

// GET `target` from the browser's port; the body of a 200 answer, else throws.
boost::asio::awaitable<std::string> httpGet(std::uint16_t port, std::string target);

// Why a bounded request failed: a refused connection (nobody listens: the browser is gone), no answer
// in time, or anything else.
struct RequestFailure {
    bool refused = false;
    bool timedOut = false;
    std::string reason;
};

// The failure a command's answer reports ("error", or a result's "errorText"); empty when it succeeded.
std::string commandFailure(const nlohmann::json& answer);

// Sends the tab on the channel `path` of the browser's port to `url` (Page.navigate); the reason on
// failure. A command that went out and got no answer within `timeout` is taken as under way: a busy
// browser may answer only once the new page has committed.
std::optional<std::string> navigateTab(std::uint16_t port, const std::string& path, const std::string& url,
                                       std::chrono::milliseconds timeout);
// Sends one command to the tab on the channel `path` as navigateTab() does.
std::optional<std::string> sendTabCommand(std::uint16_t port, const std::string& path,
                                          const std::string& method, const nlohmann::json& params,
                                          std::chrono::milliseconds timeout);

// Sends one command to the tab on the channel `path` and gives its answer; nothing when none came within
// `timeout` or the channel failed.
std::optional<nlohmann::json> tabCommandAnswer(std::uint16_t port, const std::string& path,
                                               const std::string& method, const nlohmann::json& params,
                                               std::chrono::milliseconds timeout);

// Runs one request to completion or until `timeout` ran out, whichever comes first.
std::optional<std::string> runBounded(boost::asio::awaitable<std::string> task,
                                      std::chrono::milliseconds timeout, RequestFailure& failure);

} // namespace calmora::platform::devtools
