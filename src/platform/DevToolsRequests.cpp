#include "platform/DevToolsRequests.h"

#include "platform/BoundedJson.h"
#include "platform/FreedMemory.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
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
#include <stdexcept>

namespace calmora::platform::devtools {

namespace http = beast::http;

namespace {

// Keeps the last kKeptEnd bytes of what `end` held and `buffer` holds.
void keepEnd(std::string& end, const beast::flat_buffer& buffer)
{
    const auto data = buffer.data();
    const auto* bytes = static_cast<const char*>(data.data());
    const auto taken = std::min(data.size(), kKeptEnd);
    // Only the tail of the new bytes is appended, then the front is trimmed: with 256 bytes kept
    // and 10 new ones, `end` grows to 266 and loses its first 10. A short last part thus still
    // leaves bytes of the part before it.
    end.append(bytes + data.size() - taken, taken);
    if (end.size() > kKeptEnd)
        end.erase(0, end.size() - kKeptEnd);
}

} // namespace

tcp::endpoint loopback(std::uint16_t port)
{
    return {asio::ip::make_address_v4("127.0.0.1"), port};
}

std::string hostField(std::uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

std::string channelPath(std::string_view advertised, std::string fallback)
{
    const auto schemeEnd = advertised.find("://");
    const auto pathStart =
        schemeEnd == std::string_view::npos ? std::string_view::npos : advertised.find('/', schemeEnd + 3);
    if (pathStart == std::string_view::npos)
        return fallback;
    return std::string(advertised.substr(pathStart));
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
    // A body over the limit makes the read below fail, which throws out of this coroutine.
    parser.body_limit(kReplyLimit);
    co_await http::async_read(socket, buffer, parser, asio::use_awaitable);
    if (parser.get().result() != http::status::ok)
        throw std::runtime_error("GET " + target + " answered " + std::to_string(parser.get().result_int()));
    co_return parser.release().body();
}

asio::awaitable<void> openChannel(websocket::stream<tcp::socket>& stream, std::uint16_t port,
                                  const std::string& path)
{
    co_await stream.next_layer().async_connect(loopback(port), asio::use_awaitable);
    // readMessage() bounds what it keeps of a message; the stream's own bound would close the channel.
    stream.read_message_max(0);
    co_await stream.async_handshake(hostField(port), path, asio::use_awaitable);
}

asio::awaitable<ChannelMessage> readMessage(websocket::stream<tcp::socket>& stream,
                                            std::function<void()> heard)
{
    // The one byte beyond the limit tells a message of exactly kReplyLimit, which is kept whole,
    // from a larger one.
    beast::flat_buffer buffer(kReplyLimit + 1);
    ChannelMessage message;
    bool tooLarge = false;
    do {
        // Never 0 while the message still fits: a buffer filled to its maximum has crossed the
        // limit and set `tooLarge` in the same round.
        const auto room = tooLarge ? kReadPastChunk : buffer.max_size() - buffer.size();
        message.size += co_await stream.async_read_some(buffer, room, asio::use_awaitable);
        if (heard)
            heard();
        // The round that crosses the limit saves the end before clearing, as the message may
        // finish right here, and gives up the large allocation; later rounds reuse a small buffer.
        if (buffer.size() > kReplyLimit && !tooLarge) {
            tooLarge = true;
            keepEnd(message.end, buffer);
            buffer.clear();
            buffer.shrink_to_fit();
        } else if (tooLarge) {
            keepEnd(message.end, buffer);
            buffer.clear();
        }
    } while (!stream.is_message_done());
    if (!tooLarge)
        message.text = beast::buffers_to_string(buffer.data());
    co_return message;
}

std::string commandFailure(const nlohmann::json& answer)
{
    if (const auto error = answer.find("error"); error != answer.end()) {
        // For an error that is no object both sides are error->end(), so the check below fails and
        // the error is given as its JSON text.
        const auto message = error->is_object() ? error->find("message") : error->end();
        if (message != error->end() && message->is_string())
            return message->get<std::string>();
        return error->is_object() ? "refused" : error->dump();
    }
    // A navigation can fail although the command itself was accepted: the reason then stands in
    // the result, not in an "error".
    if (const auto result = answer.find("result"); result != answer.end() && result->is_object()) {
        if (const auto text = result->find("errorText"); text != result->end() && text->is_string())
            return text->get<std::string>();
    }
    return {};
}

namespace {

// Sends one command (id 1) over a tab's WebSocket and gives its answer as the browser wrote it. `sent` is
// set once the command has gone out.
asio::awaitable<std::string> sendCommand(std::uint16_t port, std::string path, std::string command,
                                         bool* sent)
{
    websocket::stream<tcp::socket> stream(co_await asio::this_coro::executor);
    co_await openChannel(stream, port, path);
    co_await stream.async_write(asio::buffer(command), asio::use_awaitable);
    *sent = true;
    for (;;) {
        std::optional<std::string> answered;
        bool large = false;
        {
            // The message and its parsed form end with this block, so that their memory is already
            // free when returnFreedMemory() is called.
            auto message = co_await readMessage(stream);
            large = message.size >= kLargeMessage;
            // A message read past has no text; as null it has no id and is skipped like an event.
            const auto answer = message.text ? parseBoundedJson(*message.text) : nlohmann::json();
            const auto id = answer.is_object() ? answer.find("id") : answer.end();
            // Anything else is an event, not our answer.
            if (id != answer.end() && *id == 1)
                answered = std::move(*message.text);
        }
        if (large)
            returnFreedMemory();
        if (answered)
            co_return std::move(*answered);
    }
}

} // namespace

std::optional<std::string> navigateTab(std::uint16_t port, const std::string& path, const std::string& url,
                                       std::chrono::milliseconds timeout)
{
    return sendTabCommand(port, path, "Page.navigate", {{"url", url}}, timeout);
}

namespace {

// What came of one command sent over a tab's WebSocket within a bound.
struct TabCommandOutcome {
    std::optional<std::string> answer; // as the browser wrote it
    // Says something only when `answer` is empty.
    RequestFailure failure;
    bool sent = false; // the command went out
};

TabCommandOutcome runTabCommand(std::uint16_t port, const std::string& path, const std::string& method,
                                const nlohmann::json& params, std::chrono::milliseconds timeout)
{
    // The id must be the one sendCommand() waits for. It can be fixed because each command has a
    // channel to itself.
    const nlohmann::json command{{"id", 1}, {"method", method}, {"params", params}};
    TabCommandOutcome outcome;
    // The coroutine writes through the pointer to `outcome.sent`; that holds because its context
    // is gone by the time runBounded() returns.
    outcome.answer =
        runBounded(sendCommand(port, path, command.dump(), &outcome.sent), timeout, outcome.failure);
    return outcome;
}

} // namespace

std::optional<std::string> sendTabCommand(std::uint16_t port, const std::string& path,
                                          const std::string& method, const nlohmann::json& params,
                                          std::chrono::milliseconds timeout)
{
    const auto outcome = runTabCommand(port, path, method, params, timeout);
    // Checked before the reason is returned, since runBounded() fills in a reason for a timeout
    // too. A timeout before the command went out remains a failure.
    if (!outcome.answer && outcome.sent && outcome.failure.timedOut)
        return std::nullopt;
    if (!outcome.answer)
        return outcome.failure.reason;
    if (auto reported = commandFailure(parseBoundedJson(*outcome.answer)); !reported.empty())
        return reported;
    return std::nullopt;
}

std::optional<nlohmann::json> tabCommandAnswer(std::uint16_t port, const std::string& path,
                                               const std::string& method, const nlohmann::json& params,
                                               std::chrono::milliseconds timeout)
{
    // Here a timeout gives nothing even if the command went out, and an answer that reports an
    // error is handed over as it is.
    const auto outcome = runTabCommand(port, path, method, params, timeout);
    if (!outcome.answer)
        return std::nullopt;
    return parseBoundedJson(*outcome.answer);
}

std::optional<std::string> runBounded(asio::awaitable<std::string> task, std::chrono::milliseconds timeout,
                                      RequestFailure& failure)
{
    asio::io_context context;
    std::optional<std::string> result;
    // Nothing runs until run_for() below, and then on this thread, so the handler can write to the
    // locals without a lock.
    asio::co_spawn(context, std::move(task), [&](std::exception_ptr exception, std::string value) {
        if (!exception) {
            result = std::move(value);
            return;
        }
        try {
            // Rethrown to sort it by type: the system error comes first, as it is a std::exception
            // too and only it carries the code that tells a refusal.
            std::rethrow_exception(exception);
        } catch (const boost::system::system_error& error) {
            failure.refused = error.code() == asio::error::connection_refused;
            failure.reason = error.code().message();
        } catch (const std::exception& error) {
            failure.reason = error.what();
        }
    });
    // Returns early once the coroutine has finished and no work is left.
    context.run_for(timeout);
    // Neither a result nor a reason means the handler never ran. An empty answer is still a
    // result, not a timeout.
    failure.timedOut = !result && failure.reason.empty();
    if (failure.timedOut)
        failure.reason = "no answer within " + std::to_string(timeout.count()) + " ms";
    // A coroutine still waiting is destroyed with the context on return, which closes its socket.
    return result;
}

} // namespace calmora::platform::devtools
