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

ByteRelay::ByteRelay(Mode preferred)
{
    if (preferred == Mode::splice)
        openPipe();
}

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
    pipeRead_ = ends[0];
    pipeWrite_ = ends[1];
    pipeSize_ = static_cast<std::size_t>(size);
    return true;
}

void ByteRelay::closePipe()
{
    if (pipeRead_ < 0)
        return;
    ::close(pipeRead_);
    ::close(pipeWrite_);
    pipeRead_ = pipeWrite_ = -1;
}

void ByteRelay::prepend(std::string bytes)
{
    prepended_ = std::move(bytes);
    prependedSent_ = 0;
}

ByteRelay::Step ByteRelay::fill(int source)
{
    if (mode() == Mode::buffer)
        return fillBuffer(source);
    for (;;) {
        const auto n = ::splice(source, nullptr, pipeWrite_, nullptr, pipeSize_, spliceFlags);
        if (n > 0) {
            held_ += static_cast<std::size_t>(n);
            // A pipe half full from one call carries a stream: let it hold more per call from now on.
            if (!pipeGrown_ && held_ >= pipeSize_ / 2) {
                pipeGrown_ = true;
                const int grown = ::fcntl(pipeWrite_, F_SETPIPE_SZ, static_cast<int>(largePipeSize));
                if (grown > 0)
                    pipeSize_ = static_cast<std::size_t>(grown);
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
            return {held_ > 0 ? Outcome::full : Outcome::wouldBlock};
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
    if (prependedSent_ < prepended_.size()) {
        const auto step = drainPrepended(sink);
        if (step.outcome != Outcome::moved || prependedSent_ < prepended_.size() || held_ == 0)
            return step;
    }
    if (held_ == 0)
        return {Outcome::wouldBlock};
    if (mode() == Mode::buffer)
        return drainBuffer(sink);
    for (;;) {
        const auto n = ::splice(pipeRead_, nullptr, sink, nullptr, held_, spliceFlags);
        if (n > 0) {
            held_ -= static_cast<std::size_t>(n);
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
        const auto n = ::send(sink, prepended_.data() + prependedSent_, prepended_.size() - prependedSent_,
                              MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            prependedSent_ += static_cast<std::size_t>(n);
            if (prependedSent_ == prepended_.size()) {
                prepended_ = {};
                prependedSent_ = 0;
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
    if (held_ > bufferSize)
        return false;
    auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    std::size_t moved = 0;
    while (moved < held_) {
        const auto n = ::read(pipeRead_, buffer.get() + moved, held_ - moved);
        if (n > 0) {
            moved += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    closePipe();
    buffer_ = std::move(buffer);
    head_ = 0;
    return true;
}

ByteRelay::Step ByteRelay::fillBuffer(int source)
{
    if (held_ == bufferSize)
        return {Outcome::full};
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(bufferSize);
        head_ = 0;
    }
    // The free space runs from the end of what is held to the end of the buffer, then wraps to the head.
    const std::size_t tail = (head_ + held_) % bufferSize;
    iovec parts[2];
    int count = 0;
    if (tail >= head_) {
        parts[count++] = {buffer_.get() + tail, bufferSize - tail};
        if (head_ > 0)
            parts[count++] = {buffer_.get(), head_};
    } else {
        parts[count++] = {buffer_.get() + tail, head_ - tail};
    }
    for (;;) {
        const auto n = ::readv(source, parts, count);
        if (n > 0) {
            held_ += static_cast<std::size_t>(n);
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
    const std::size_t firstPart = std::min(held_, bufferSize - head_);
    iovec parts[2] = {{buffer_.get() + head_, firstPart}, {buffer_.get(), held_ - firstPart}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = held_ > firstPart ? 2 : 1;
    for (;;) {
        const auto n = ::sendmsg(sink, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            const auto sent = static_cast<std::size_t>(n);
            held_ -= sent;
            head_ = held_ == 0 ? 0 : (head_ + sent) % bufferSize;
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
    if (held_ == 0)
        buffer_.reset();
}

void ByteRelay::release()
{
    closePipe();
    buffer_.reset();
    held_ = 0;
    head_ = 0;
    prepended_ = {};
    prependedSent_ = 0;
}

} // namespace calmora
