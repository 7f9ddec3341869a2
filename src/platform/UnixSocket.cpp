#include "platform/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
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

// The whole milliseconds left until `deadline`, none when it has passed.
std::chrono::milliseconds timeLeft(Clock::time_point deadline)
{
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                    std::chrono::milliseconds(0));
}

// Waits until `fd` reports one of `events`, for at most `wait`: 1 when it did, 0 when the time passed
// first, -1 with errno set when the wait failed (EINTR among them: the caller waits again).
int waitForEvents(int fd, short events, std::chrono::milliseconds wait)
{
    pollfd waiting{fd, events, 0};
    return ::poll(&waiting, 1, static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, INT32_MAX)));
}

// How long a blocking send, and a blocking connect, may wait on `fd`; zero: without end.
bool setSendTimeout(int fd, std::chrono::microseconds timeout)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1'000'000);
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) == 0;
}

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
            if (deadline)
                wait = std::min(wait, timeLeft(*deadline));
            const int ready = waitForEvents(fd, POLLIN, wait);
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

std::optional<UnixSocket> UnixSocket::connectTo(const std::string& path, std::string& error,
                                                std::chrono::milliseconds timeout)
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
    // A listener whose backlog is full keeps a blocking connect waiting until it accepts. Linux bounds
    // that wait by the socket's send timeout, so the connect is given the time left as one (never zero,
    // which means no end); once connected, the socket sends without one again.
    const auto deadline = Clock::now() + timeout;
    int result;
    do {
        const auto left = std::max(std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()),
                                   std::chrono::microseconds(1));
        if (!setSendTimeout(socket.fd(), left)) {
            error = "cannot bound the connect to " + path + ": " + errnoText(errno);
            return std::nullopt;
        }
        result = ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR && Clock::now() < deadline);
    if (result < 0) {
        error = "cannot connect to " + path + ": " +
                (errno == EAGAIN || errno == EINTR
                     ? "its listener took no connection within " + std::to_string(timeout.count()) + " ms"
                     : errnoText(errno));
        return std::nullopt;
    }
    if (!setSendTimeout(socket.fd(), std::chrono::microseconds(0))) {
        error = "cannot unbind the sends to " + path + ": " + errnoText(errno);
        return std::nullopt;
    }
    return socket;
}

std::optional<UnixSocket> UnixSocket::connectToOwnUser(const std::string& path, std::string& error,
                                                       std::chrono::milliseconds timeout)
{
    auto socket = connectTo(path, error, timeout);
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

bool UnixSocket::writeFrame(std::string_view payload, std::string& error,
                            std::optional<std::chrono::milliseconds> timeout)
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
    std::optional<Clock::time_point> deadline;
    if (timeout)
        deadline = Clock::now() + *timeout;
    std::size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL: a peer that went away is an error to report, not a reason to die. With a
        // deadline, a peer that takes nothing more is waited for only until then.
        const int flags = MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0);
        const ssize_t count = ::send(m_fd, frame.data() + done, frame.size() - done, flags);
        if (count >= 0) {
            done += static_cast<std::size_t>(count);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = timeLeft(*deadline);
            const int ready = left.count() > 0 ? waitForEvents(m_fd, POLLOUT, left) : 0;
            if (ready == 0) {
                error = "timed out writing to the peer";
                return false;
            }
            if (ready > 0 || errno == EINTR)
                continue;
        }
        error = errnoText(errno);
        return false;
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
