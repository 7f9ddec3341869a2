#pragma once

// Requests sent to a local HTTP server as raw bytes, and its answers read as they come, to the close.

#include "support/Eventually.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace calmora::test {

// A connection to 127.0.0.1:`port`, or -1.
inline int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the server answers on connection `fd`, read until it closes the connection or the common wait has
// passed; the connection is closed then.
inline std::string answerOn(int fd)
{
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + waitBound(std::chrono::seconds(60));
    pollfd waiting{fd, POLLIN, 0};
    while (std::chrono::steady_clock::now() < until && ::poll(&waiting, 1, 100) >= 0) {
        if (waiting.revents == 0)
            continue;
        char buffer[65536];
        const auto count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return answer;
}

// A connection to 127.0.0.1:`port` on which `request` was sent, or -1.
inline int sendTo(int port, std::string_view request)
{
    const int fd = connectTo(port);
    if (fd >= 0)
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

// What the server answers a raw `request` on a connection of its own (see answerOn).
inline std::string rawExchange(int port, std::string_view request)
{
    const int fd = sendTo(port, request);
    return fd < 0 ? "<no connection>" : answerOn(fd);
}

inline std::string rawGet(std::string_view path)
{
    return "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace calmora::test
