#include "platform/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace calmora::platform {

namespace {

std::string errnoText(int error)
{
    return std::strerror(error);
}

using Clock = std::chrono::steady_clock;

// How much of a frame is read at a time: a large frame's buffer grows as its bytes arrive, so a peer
// that only announces a large frame commits no memory for it.
constexpr std::size_t kReadChunk = 64 * 1024;

// Appends exactly `size` bytes to `buffer`. Each wait for more bytes is bounded by `idle` and by
// `deadline`, when given. `closedAtStart` tells a clean close before the first byte apart.
UnixSocket::ReadResult appendExactly(int fd, std::string& buffer, std::size_t size, std::string& error,
                                     std::optional<std::chrono::milliseconds> idle,
                                     std::optional<Clock::time_point> deadline, bool& closedAtStart)
{
    const std::size_t start = buffer.size();
    std::size_t done = 0;
    closedAtStart = false;
    while (done < size) {
        if (idle || deadline) {
            auto wait = idle.value_or(std::chrono::milliseconds::max());
            if (deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
                wait = std::min(wait, std::max(left, std::chrono::milliseconds(0)));
            }
            pollfd waiting{fd, POLLIN, 0};
            const int ready =
                ::poll(&waiting, 1, static_cast<int>(std::min<std::int64_t>(wait.count(), INT32_MAX)));
            if (ready == 0) {
                error = "timed out waiting for the peer";
                return UnixSocket::ReadResult::timedOut;
            }
            if (ready < 0 && errno != EINTR) {
                error = errnoText(errno);
                return UnixSocket::ReadResult::failed;
            }
            if (ready < 0)
                continue;
        }
        const std::size_t chunk = std::min(size - done, kReadChunk);
        buffer.resize(start + done + chunk);
        const ssize_t count = ::recv(fd, buffer.data() + start + done, chunk, 0);
        buffer.resize(start + done + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        if (count == 0) {
            closedAtStart = done == 0;
            error = "connection closed by the peer";
            return UnixSocket::ReadResult::closed;
        }
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errnoText(errno);
            return errno == ECONNRESET ? UnixSocket::ReadResult::closed : UnixSocket::ReadResult::failed;
        }
        done += static_cast<std::size_t>(count);
    }
    return UnixSocket::ReadResult::frame;
}

} // namespace

UnixSocket::~UnixSocket()
{
    close();
}

UnixSocket::UnixSocket(UnixSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

UnixSocket& UnixSocket::operator=(UnixSocket&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::optional<UnixSocket> UnixSocket::connectTo(const std::string& path, std::string& error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        error = "invalid socket path \"" + path + "\"";
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) {
        error = errnoText(errno);
        return std::nullopt;
    }
    int result;
    do {
        result = ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        error = "cannot connect to " + path + ": " + errnoText(errno);
        return std::nullopt;
    }
    return socket;
}

std::optional<UnixSocket> UnixSocket::connectToOwnUser(const std::string& path, std::string& error)
{
    auto socket = connectTo(path, error);
    if (!socket || !socket->peerIsOwnUser(path, error))
        return std::nullopt;
    return socket;
}

bool UnixSocket::peerIsOwnUser(const std::string& path, std::string& error) const
{
    const auto peer = peerUserId();
    if (peer && *peer == ::geteuid())
        return true;
    error = "refused the listener on " + path + ": " +
            (peer ? "it runs as user " + std::to_string(*peer) : std::string("its user cannot be told")) +
            ", not as ours (" + std::to_string(::geteuid()) + ")";
    return false;
}

bool UnixSocket::writeFrame(std::string_view payload, std::string& error)
{
    if (!isOpen()) {
        error = "connection is closed";
        return false;
    }
    if (payload.size() > kMaxFrameSize) {
        error = "message too large";
        return false;
    }
    const auto size = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(4 + payload.size());
    frame.push_back(static_cast<char>((size >> 24) & 0xff));
    frame.push_back(static_cast<char>((size >> 16) & 0xff));
    frame.push_back(static_cast<char>((size >> 8) & 0xff));
    frame.push_back(static_cast<char>(size & 0xff));
    frame.append(payload);
    std::size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL: a peer that went away is an error to report, not a reason to die.
        const ssize_t count = ::send(m_fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errnoText(errno);
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

UnixSocket::ReadResult UnixSocket::readFrame(std::string& payload, std::string& error,
                                             std::optional<std::chrono::milliseconds> timeout,
                                             std::optional<std::chrono::milliseconds> frameTimeout,
                                             const Admission& admit)
{
    payload.clear();
    if (!isOpen()) {
        error = "connection is closed";
        return ReadResult::closed;
    }
    std::string header;
    bool closedAtStart = false;
    // Between frames only the idle bound applies; once a frame has begun, all of it must come in time.
    auto result = appendExactly(m_fd, header, 1, error, timeout, std::nullopt, closedAtStart);
    if (result != ReadResult::frame)
        return result;
    std::optional<Clock::time_point> deadline;
    if (frameTimeout)
        deadline = Clock::now() + *frameTimeout;
    result = appendExactly(m_fd, header, 3, error, timeout, deadline, closedAtStart);
    if (result != ReadResult::frame)
        return result == ReadResult::closed ? ReadResult::failed : result;
    const auto byte = [&header](std::size_t index) {
        return std::uint32_t{static_cast<unsigned char>(header[index])};
    };
    const std::uint32_t size = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (size > kMaxFrameSize) {
        error = "frame of " + std::to_string(size) + " bytes is too large";
        return ReadResult::tooLarge;
    }
    if (admit) {
        if (!admit(size)) {
            error = "frame of " + std::to_string(size) + " bytes refused: too much is buffered now";
            return ReadResult::refused;
        }
        // Room for exactly this frame, so it is not copied and doubled as it grows.
        payload.reserve(size);
    }
    result = appendExactly(m_fd, payload, size, error, timeout, deadline, closedAtStart);
    if (result == ReadResult::closed && size > 0)
        return ReadResult::failed;
    return result;
}

std::optional<UnixSocket::ReadResult> UnixSocket::readAvailable(PartialFrame& frame, std::string& error)
{
    if (!isOpen()) {
        error = "connection is closed";
        return ReadResult::closed;
    }
    // Reads into `buffer` until it holds `size` bytes; nothing while the rest has not arrived yet.
    const auto fill = [&](std::string& buffer, std::size_t size) -> std::optional<ReadResult> {
        while (buffer.size() < size) {
            const std::size_t start = buffer.size();
            const std::size_t chunk = std::min(size - start, kReadChunk);
            buffer.resize(start + chunk);
            const ssize_t count = ::recv(m_fd, buffer.data() + start, chunk, MSG_DONTWAIT);
            buffer.resize(start + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
            if (count > 0)
                continue;
            if (count == 0) {
                error = "connection closed by the peer";
                // Only a close between frames is clean.
                return frame.header.empty() ? ReadResult::closed : ReadResult::failed;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return std::nullopt;
            error = errnoText(errno);
            return errno == ECONNRESET ? ReadResult::closed : ReadResult::failed;
        }
        return ReadResult::frame;
    };
    if (const auto header = fill(frame.header, 4); header != ReadResult::frame)
        return header;
    const auto byte = [&frame](std::size_t index) {
        return std::uint32_t{static_cast<unsigned char>(frame.header[index])};
    };
    const std::uint32_t size = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (size > kMaxFrameSize) {
        error = "frame of " + std::to_string(size) + " bytes is too large";
        return ReadResult::tooLarge;
    }
    return fill(frame.payload, size);
}

namespace {

std::optional<ucred> peerCredentials(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return std::nullopt;
    return credentials;
}

} // namespace

std::optional<uid_t> UnixSocket::peerUserId() const
{
    const auto credentials = peerCredentials(m_fd);
    return credentials ? std::optional<uid_t>(credentials->uid) : std::nullopt;
}

std::optional<pid_t> UnixSocket::peerProcessId() const
{
    const auto credentials = peerCredentials(m_fd);
    if (!credentials || credentials->pid <= 0)
        return std::nullopt;
    return credentials->pid;
}

void UnixSocket::shutdownBoth()
{
    if (isOpen())
        ::shutdown(m_fd, SHUT_RDWR);
}

void UnixSocket::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace calmora::platform
