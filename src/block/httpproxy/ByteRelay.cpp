#include "block/httpproxy/ByteRelay.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace calmora {
namespace {

// What splice(2) says when it cannot work with this kind of descriptor at all.
bool isRefusal(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool isWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

constexpr unsigned spliceFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;

} // namespace

ByteRelay::ByteRelay(Mode preferred) : m_pipeWanted(preferred == Mode::splice) {}

ByteRelay::~ByteRelay()
{
    closePipe();
}

bool ByteRelay::openPipe()
{
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    const int size = ::fcntl(ends[0], F_GETPIPE_SZ);
    if (size < static_cast<int>(smallestUsefulPipe)) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    m_pipeRead = ends[0];
    m_pipeWrite = ends[1];
    m_pipeSize = static_cast<std::size_t>(size);
    return true;
}

void ByteRelay::closePipe()
{
    if (m_pipeRead < 0)
        return;
    ::close(m_pipeRead);
    ::close(m_pipeWrite);
    m_pipeRead = m_pipeWrite = -1;
}

void ByteRelay::prepend(std::string bytes)
{
    m_prepended = std::move(bytes);
    m_prependedSent = 0;
}

ByteRelay::Step ByteRelay::openPipeAtFirstByte(int source)
{
    char byte;
    for (;;) {
        const auto n = ::recv(source, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0)
            return {Outcome::ended};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && isWouldBlock(errno))
            return {Outcome::wouldBlock};
        // A source that is no socket cannot be peeked at; splice itself says whether it can be read.
        if (n < 0 && errno != ENOTSOCK)
            return {Outcome::failed, 0, errno};
        break;
    }
    m_pipeWanted = false;
    openPipe();
    return {Outcome::moved};
}

ByteRelay::Step ByteRelay::fill(int source)
{
    if (m_pipeWanted) {
        const auto step = openPipeAtFirstByte(source);
        if (step.outcome != Outcome::moved)
            return step;
    }
    if (mode() == Mode::buffer)
        return fillBuffer(source);
    for (;;) {
        const auto n = ::splice(source, nullptr, m_pipeWrite, nullptr, m_pipeSize, spliceFlags);
        if (n > 0) {
            m_held += static_cast<std::size_t>(n);
            // A pipe half full from one call carries a stream: let it hold more per call while the stream
            // lasts. A pipe that may not grow is not asked again.
            if (!m_pipeGrown && m_held >= m_pipeSize / 2) {
                m_pipeGrown = true;
                const int grown = ::fcntl(m_pipeWrite, F_SETPIPE_SZ, static_cast<int>(largePipeSize));
                if (grown > 0)
                    m_pipeSize = static_cast<std::size_t>(grown);
            }
            return {Outcome::moved, static_cast<std::size_t>(n)};
        }
        if (n == 0)
            return {Outcome::ended};
        const int error = errno;
        if (error == EINTR)
            continue;
        // With bytes in the pipe, EAGAIN may as well mean the pipe has no free slot left.
        if (isWouldBlock(error))
            return {m_held > 0 ? Outcome::full : Outcome::wouldBlock};
        if (isRefusal(error)) {
            if (!switchToBuffer())
                return {Outcome::failed, 0, error};
            return fillBuffer(source);
        }
        return {Outcome::failed, 0, error};
    }
}

ByteRelay::Step ByteRelay::drain(int sink)
{
    if (m_prependedSent < m_prepended.size()) {
        const auto step = drainPrepended(sink);
        if (step.outcome != Outcome::moved || m_prependedSent < m_prepended.size() || m_held == 0)
            return step;
    }
    if (m_held == 0)
        return {Outcome::wouldBlock};
    if (mode() == Mode::buffer)
        return drainBuffer(sink);
    for (;;) {
        const auto n = ::splice(m_pipeRead, nullptr, sink, nullptr, m_held, spliceFlags);
        if (n > 0) {
            m_held -= static_cast<std::size_t>(n);
            return {Outcome::moved, static_cast<std::size_t>(n)};
        }
        const int error = n == 0 ? EIO : errno;
        if (error == EINTR)
            continue;
        if (isWouldBlock(error))
            return {Outcome::full};
        if (isRefusal(error)) {
            if (!switchToBuffer())
                return {Outcome::failed, 0, error};
            return drainBuffer(sink);
        }
        return {Outcome::failed, 0, error};
    }
}

ByteRelay::Step ByteRelay::drainPrepended(int sink)
{
    for (;;) {
        const auto n = ::send(sink, m_prepended.data() + m_prependedSent,
                              m_prepended.size() - m_prependedSent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            m_prependedSent += static_cast<std::size_t>(n);
            if (m_prependedSent == m_prepended.size()) {
                m_prepended = {};
                m_prependedSent = 0;
            }
            return {Outcome::moved, static_cast<std::size_t>(n)};
        }
        if (errno == EINTR)
            continue;
        if (isWouldBlock(errno))
            return {Outcome::full};
        return {Outcome::failed, 0, errno};
    }
}

bool ByteRelay::switchToBuffer()
{
    // The pipe never holds more than the buffer can take (its size is capped at the buffer's).
    if (m_held > bufferSize)
        return false;
    auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    std::size_t moved = 0;
    while (moved < m_held) {
        const auto n = ::read(m_pipeRead, buffer.get() + moved, m_held - moved);
        if (n > 0) {
            moved += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    closePipe();
    m_buffer = std::move(buffer);
    m_head = 0;
    return true;
}

ByteRelay::Step ByteRelay::fillBuffer(int source)
{
    if (m_held == bufferSize)
        return {Outcome::full};
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
        m_head = 0;
    }
    // The free space runs from the end of what is held to the end of the buffer, then wraps to the head.
    const std::size_t tail = (m_head + m_held) % bufferSize;
    iovec parts[2];
    int count = 0;
    if (tail >= m_head) {
        parts[count++] = {m_buffer.get() + tail, bufferSize - tail};
        if (m_head > 0)
            parts[count++] = {m_buffer.get(), m_head};
    } else {
        parts[count++] = {m_buffer.get() + tail, m_head - tail};
    }
    for (;;) {
        const auto n = ::readv(source, parts, count);
        if (n > 0) {
            m_held += static_cast<std::size_t>(n);
            return {Outcome::moved, static_cast<std::size_t>(n)};
        }
        if (n == 0)
            return {Outcome::ended};
        if (errno == EINTR)
            continue;
        if (isWouldBlock(errno))
            return {Outcome::wouldBlock};
        return {Outcome::failed, 0, errno};
    }
}

ByteRelay::Step ByteRelay::drainBuffer(int sink)
{
    const std::size_t firstPart = std::min(m_held, bufferSize - m_head);
    iovec parts[2] = {{m_buffer.get() + m_head, firstPart}, {m_buffer.get(), m_held - firstPart}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = m_held > firstPart ? 2 : 1;
    for (;;) {
        const auto n = ::sendmsg(sink, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            const auto sent = static_cast<std::size_t>(n);
            m_held -= sent;
            m_head = m_held == 0 ? 0 : (m_head + sent) % bufferSize;
            return {Outcome::moved, sent};
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && isWouldBlock(errno))
            return {Outcome::full};
        return {Outcome::failed, 0, n < 0 ? errno : EIO};
    }
}

void ByteRelay::releaseIdleMemory()
{
    if (m_held != 0)
        return;
    m_buffer.reset();
}

void ByteRelay::release()
{
    m_pipeWanted = false;
    closePipe();
    m_buffer.reset();
    m_held = 0;
    m_head = 0;
    m_prepended = {};
    m_prependedSent = 0;
}

} // namespace calmora
