#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace calmora::platform {

// One end of a connected Unix-domain stream socket that carries length-prefixed frames: a 4-byte
// big-endian length followed by that many bytes. Closing happens on destruction.
class UnixSocket {
public:
    // Frames above this size are refused on both sides; the reader closes the connection.
    static constexpr std::uint32_t kMaxFrameSize = 16u * 1024u * 1024u;
    // Once the first byte of a frame has come, the whole frame must follow within this: a peer that
    // begins a frame and stalls would otherwise hold its reader for ever.
    static constexpr std::chrono::seconds kFrameTimeout{30};

    UnixSocket() = default;
    explicit UnixSocket(int fd) : m_fd(fd) {}
    ~UnixSocket();
    UnixSocket(UnixSocket&& other) noexcept;
    UnixSocket& operator=(UnixSocket&& other) noexcept;
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;

    // How long a connect waits by default for a listener whose backlog is full. A listener that accepts
    // on a thread of its own takes a connection at once, and a socket the service manager holds queues
    // thousands while its service starts: only a listener that accepts nothing at all fills its backlog.
    static constexpr std::chrono::seconds kConnectTimeout{3};

    // Connects to the socket at `path`; nothing with `error` describing why when that fails, or when the
    // listener takes no connection within `timeout` (its backlog is full).
    static std::optional<UnixSocket> connectTo(const std::string& path, std::string& error,
                                               std::chrono::milliseconds timeout = kConnectTimeout);
    // Connects as connectTo() does, and keeps the connection only when the listener is a process of our
    // own user (SO_PEERCRED): a socket another account listens on is refused, with `error` saying so.
    static std::optional<UnixSocket> connectToOwnUser(const std::string& path, std::string& error,
                                                      std::chrono::milliseconds timeout = kConnectTimeout);
    // Whether the process at the other end runs as our own user (SO_PEERCRED); when it does not, or
    // cannot be told, `error` says so of the listener on `path`.
    bool peerIsOwnUser(const std::string& path, std::string& error) const;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Writes one frame. False with `error` set when the peer is gone or the payload is too large, and,
    // with a timeout, when the peer has not taken the whole frame within it (it stopped reading); the
    // connection then holds part of a frame and is of no further use.
    bool writeFrame(std::string_view payload, std::string& error,
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    enum class ReadResult { frame, closed, tooLarge, refused, failed, timedOut };
    // Says whether a frame of the announced size may be read now; see readFrame.
    using Admission = std::function<bool(std::uint32_t size)>;

    // Reads one frame into `payload`. `closed` when the peer closed cleanly between frames.
    // With a timeout, waiting longer than it for the next byte gives `timedOut`; with a frame
    // timeout, so does a frame that is not complete that long after its first byte. The payload
    // grows as its bytes arrive; when no whole frame came, it holds what did. With `admit` given,
    // it is asked before any byte of the payload is read: false gives `refused` and reads no
    // further; true takes room for the whole payload at once.
    ReadResult readFrame(std::string& payload, std::string& error,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                         std::optional<std::chrono::milliseconds> frameTimeout = std::nullopt,
                         const Admission& admit = {});

    // A frame that arrives in pieces, for a reader that waits on many sockets at once.
    struct PartialFrame {
        std::string header;
        std::string payload;
    };
    // Reads what has arrived of `frame` without waiting: nothing while it is not yet whole, else how the
    // read ended as readFrame() tells it, with the whole payload in `frame.payload` for `frame`.
    std::optional<ReadResult> readAvailable(PartialFrame& frame, std::string& error);

    // The user id of the process at the other end (SO_PEERCRED); nothing when it cannot be had.
    std::optional<uid_t> peerUserId() const;
    // The id of that process (for a listener: the one that began listening); nothing when it cannot be
    // had, such as for a process outside our pid namespace.
    std::optional<pid_t> peerProcessId() const;

    // Wakes any thread blocked on this socket and makes further reads report `closed`.
    void shutdownBoth();
    void close();

private:
    int m_fd = -1;
};

} // namespace calmora::platform
