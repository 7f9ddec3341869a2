/*
 * Gives the proxy's log lines their logger, socket addresses as text and connection numbers. One
 * helper formats both the local and the remote address, so both follow the same rule on failure.
 */
#include "block/httpproxy/ProxyLogging.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>
#include <sstream>

namespace calmora {
namespace {

// `addressOf` reports failure through the error code instead of throwing, so logging an
// unconnected socket's remote address yields "nil" and the caller carries on.
template <typename AddressOf>
std::string addressText(AddressOf addressOf)
{
    boost::system::error_code error;
    const auto endpoint = addressOf(error);
    if (error)
        return "nil";
    std::ostringstream text;
    text << endpoint;
    return text.str();
}

} // namespace

std::shared_ptr<spdlog::logger> proxyLogger(const std::string& label)
{
    // Looking up and registering must be one step, or two connections could both try to register.
    static std::mutex registration;
    std::lock_guard lock(registration);
    if (auto existing = spdlog::get(label))
        return existing;
    return spdlog::stdout_color_mt(label);
}

std::string localAddressText(const boost::asio::ip::tcp::socket& socket)
{
    return addressText([&](boost::system::error_code& error) { return socket.local_endpoint(error); });
}

std::string remoteAddressText(const boost::asio::ip::tcp::socket& socket)
{
    return addressText([&](boost::system::error_code& error) { return socket.remote_endpoint(error); });
}

std::uint64_t nextConnectionId()
{
    static std::atomic<std::uint64_t> counter{0};
    // The atomic increment gives concurrent callers distinct numbers; the first is 1.
    return ++counter;
}

} // namespace calmora
