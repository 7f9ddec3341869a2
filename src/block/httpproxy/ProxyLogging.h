#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <spdlog/logger.h>

#include <cstdint>
#include <memory>
#include <string>

namespace calmora {

// The logger registered under `label`, made with the logging package's default console sink when
// nobody registered one first (a host program or a test may register its own beforehand).
std::shared_ptr<spdlog::logger> proxyLogger(const std::string& label);

// The textual form of a socket's local or remote address, "nil" when the socket has none.
std::string localAddressText(const boost::asio::ip::tcp::socket& socket);
std::string remoteAddressText(const boost::asio::ip::tcp::socket& socket);

// A process-wide number that names one connection in the log lines.
std::uint64_t nextConnectionId();

} // namespace calmora
