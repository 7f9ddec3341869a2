#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace calmora::test {

// A listener of another account on `path`, in a process of its own: a child binds the path, makes the
// socket file `uid`'s, takes on that user id and only then listens, so the kernel gives `uid` as the
// listener's credentials. It answers every frame it reads with `replyPayload`, framed as the link frames
// it, until the object goes; received() tells what the frames it read held. Needs root; listening() says
// whether the child got so far.
class ForeignListener {
public:
    ForeignListener(const std::filesystem::path& path, uid_t uid, const std::string& replyPayload)
    {
        // Everything the child uses is made before the fork: it runs only system calls.
        const auto size = static_cast<std::uint32_t>(replyPayload.size());
        std::string frame{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                          static_cast<char>(size >> 8), static_cast<char>(size)};
        frame += replyPayload;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto text = path.string();
        if (text.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        // What the child read, written before it replies: once a reply came, the payload is in the pipe.
        // Never blocking, so that a full pipe cannot hold up the replies.
        int received[2];
        if (::pipe2(received, O_CLOEXEC | O_NONBLOCK) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(received[0]);
            const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::chown(address.sun_path, uid, uid) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0 ||
                ::listen(listening, 16) != 0)
                ::_exit(2);
            const char one = 1;
            if (::write(ready[1], &one, 1) != 1)
                ::_exit(3);
            for (;;) {
                const int peer = ::accept(listening, nullptr, nullptr);
                if (peer < 0)
                    continue;
                unsigned char header[4];
                while (readAll(peer, header, 4)) {
                    std::uint32_t left = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                         (std::uint32_t{header[2]} << 8) | header[3];
                    char payload[4096];
                    bool whole = true;
                    while (whole && left > 0) {
                        const auto chunk = std::min<std::uint32_t>(left, sizeof payload);
                        // What a full pipe cannot take, the test does not need.
                        whole = readAll(peer, payload, chunk) &&
                                (::write(received[1], payload, chunk) >= 0 || errno == EAGAIN);
                        left -= chunk;
                    }
                    if (!whole || ::send(peer, frame.data(), frame.size(), MSG_NOSIGNAL) < 0)
                        break;
                }
                ::close(peer);
            }
        }
        ::close(ready[1]);
        ::close(received[1]);
        m_received = received[0];
        pollfd waiting{ready[0], POLLIN, 0};
        char byte = 0;
        m_listening = m_child > 0 && ::poll(&waiting, 1, 60000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ForeignListener()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_received >= 0)
            ::close(m_received);
    }
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    bool listening() const { return m_listening; }

    // The payloads of every frame the listener has read so far, one after the other.
    std::string received()
    {
        char chunk[4096];
        for (ssize_t count; m_received >= 0 && (count = ::read(m_received, chunk, sizeof chunk)) > 0;)
            m_receivedText.append(chunk, static_cast<std::size_t>(count));
        return m_receivedText;
    }

private:
    static bool readAll(int fd, void* buffer, std::size_t size)
    {
        auto* bytes = static_cast<char*>(buffer);
        while (size > 0) {
            const ssize_t count = ::read(fd, bytes, size);
            if (count <= 0)
                return false;
            bytes += count;
            size -= static_cast<std::size_t>(count);
        }
        return true;
    }

    pid_t m_child = -1;
    bool m_listening = false;
    int m_received = -1;
    std::string m_receivedText;
};

} // namespace calmora::test
