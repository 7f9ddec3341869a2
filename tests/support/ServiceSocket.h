#pragma once

#include "platform/LinkRuntimeDirectory.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// A listener on the path of service `service` that accepts nothing and whose backlog is full, as a
// program that froze while peers kept connecting leaves it: a connect there waits until it accepts or
// goes. Going, it wakes such a connect, which then finds nobody listening. ready() says whether it got
// so far, with `error` saying why not.
class FullBacklogListener {
public:
    explicit FullBacklogListener(std::string_view service) : m_listening(listenOnServicePath(service, error))
    {
        if (m_listening < 0)
            return;
        const auto path = platform::socketPathForService(service).string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // Never waiting: the first connect that would wait says the backlog is full.
        for (;;) {
            const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (waiting < 0) {
                error = std::string("cannot make a socket: ") + std::strerror(errno);
                return;
            }
            if (::connect(waiting, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                const int failure = errno;
                ::close(waiting);
                if (failure != EAGAIN)
                    error = "cannot connect to " + path + ": " + std::strerror(failure);
                return;
            }
            m_waiting.push_back(waiting);
        }
    }
    ~FullBacklogListener()
    {
        for (const int waiting : m_waiting)
            ::close(waiting);
        if (m_listening >= 0)
            ::close(m_listening);
    }
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    bool ready() const { return m_listening >= 0 && error.empty() && !m_waiting.empty(); }

    std::string error;

private:
    int m_listening = -1;
    std::vector<int> m_waiting;
};

} // namespace calmora::test
