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

// One running Calmora per user. The first start listens on a socket in the link's runtime folder; a
// later start hands what it was started for (an address, or a plain reopen) to that one and ends.
// Peers of another user are refused by the listener. Requests are read like the helper link's frames:
// bounded in size, nesting and time.
class SingleInstance {
public:
    // What a later start asks of the running one.
    struct Request {
        std::optional<std::string> url; // empty: show and raise the window
    };
    // Runs on a thread of the listener; hand the work to the interface thread.
    using RequestHandler = std::function<void(const Request&)>;

    enum class Outcome { primary, handedOver, failed };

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

    // Hands `request` to a running instance when one answers (handedOver); otherwise becomes the running
    // instance, passing later requests to `handler` (primary). A socket left by an instance that has
    // gone is replaced. `failed` with `error` set when neither works.
    Outcome claim(const Request& request, RequestHandler handler, std::string& error);

    // Stops listening and frees the socket, so that a new instance can take it (the relaunch).
    void release();

    // Sends one request to the instance at `socketPath` and waits for its acknowledgement.
    static bool handOver(const std::filesystem::path& socketPath, const Request& request, std::string& error);

private:
    std::filesystem::path m_socketPath;
    std::chrono::milliseconds m_frameTimeout;
    std::unique_ptr<platform::UnixSocketListener> m_listener;
};

} // namespace calmora
