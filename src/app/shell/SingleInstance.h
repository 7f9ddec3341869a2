#pragma once

#include "platform/UnixSocket.h"
#include "platform/UnixSocketListener.h"

#include <chrono>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace calmora {

// One running Calmora per user. The running one holds an exclusive lock on a file beside its socket
// for its whole life, so the decision never depends on the socket answering. The first start takes
// the lock and listens on a socket in the link's runtime folder; a later start finds the lock taken,
// hands what it was started for (an address, or a plain reopen) to that one and ends. Peers of another
// user are refused by the listener, and a later start hands nothing to a listener of another user: a lock
// file or socket of theirs in the folder is replaced, so that the start runs as the first instance.
// Requests are read like the helper link's frames: bounded in size, nesting and time.
class SingleInstance {
public:
    // What a later start asks of the running one.
    struct Request {
        std::optional<std::string> url; // empty: show and raise the window
    };
    // Runs on a thread of the listener; hand the work to the interface thread.
    using RequestHandler = std::function<void(const Request&)>;

    // unanswered: another instance holds the lock but took no request; this start must end.
    enum class Outcome { primary, handedOver, unanswered, failed };

    // A request frame must be whole within `frameTimeout` of its first byte, as on the helper link;
    // tests shorten it.
    explicit SingleInstance(std::filesystem::path socketPath,
                            std::chrono::milliseconds frameTimeout = platform::UnixSocket::kFrameTimeout);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // RUNDIR/com.calmora.Calmora.instance.sock; nothing, with `error` set, when the runtime folder is
    // refused.
    static std::optional<std::filesystem::path> defaultSocketPath(std::string& error);

    // Takes the lock and becomes the running instance, passing later requests to `handler` (primary);
    // a socket left by an instance that has gone, or another user's, is replaced, and so is a lock file of
    // another user's. With the lock taken by another instance of ours, hands `request` to it (handedOver),
    // or says why it did not take it (unanswered, `error` set). `failed` with `error` set when the lock
    // cannot be used or the socket not made.
    Outcome claim(const Request& request, RequestHandler handler, std::string& error);

    // Stops listening, frees the socket and lets go of the lock, so that a new instance can take
    // them (the relaunch).
    void release();

    // The lock file that goes with `socketPath`: beside it, named like it with ".lock".
    static std::filesystem::path lockPathFor(const std::filesystem::path& socketPath);

    // Sends one request to the instance at `socketPath` and waits for its acknowledgement. A listener of
    // another user gets nothing, and the hand-over fails with `error` saying so.
    static bool handOver(const std::filesystem::path& socketPath, const Request& request, std::string& error);

private:
    std::filesystem::path m_socketPath;
    std::chrono::milliseconds m_frameTimeout;
    std::unique_ptr<platform::UnixSocketListener> m_listener;
    int m_lockFd = -1;
};

} // namespace calmora
