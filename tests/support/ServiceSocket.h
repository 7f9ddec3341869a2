#pragma once

#include "platform/LinkRuntimeDirectory.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace calmora::test {

// A socket listening on the path of service `service`, as the service manager holds it before the service
// runs: requests wait in its queue until someone accepts them. -1 (with `error`) when it cannot be made.
inline int listenOnServicePath(std::string_view service, std::string& error)
{
    if (!platform::linkRuntimeDirectory(error))
        return -1;
    const auto path = platform::socketPathForService(service).string();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + path;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0 ||
        ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 16) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        if (listening >= 0)
            ::close(listening);
        return -1;
    }
    return listening;
}

} // namespace calmora::test
