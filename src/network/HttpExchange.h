#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace calmora {

// A prepared HTTP request: exactly the headers named here go out, nothing that the transfer library
// would add on its own (no "Expect", no default form "Content-Type").
struct HttpRequest {
    std::string url;
    std::string method = "GET"; // "GET", "POST" or "DELETE"
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // The longest wait for the connection or for the next bytes of the reply.
    std::chrono::seconds timeout{60};
    // Conditional downloads bypass every cache; this client keeps none, so it only documents intent.
    bool reloadIgnoringCache = false;
    // For requests that carry a password or a client secret: a redirect to another origin (scheme,
    // host, port) is not followed, and its own reply is returned instead.
    bool keepRedirectsInOrigin = false;

    void setHeader(std::string name, std::string value);
    std::optional<std::string> header(const std::string& name) const;
};

// No real reply comes near this size; a larger one fails as a transport error.
inline constexpr std::size_t kMaxReplyBodySize = 32u * 1024u * 1024u;

struct HttpReply {
    int statusCode = 0;
    std::string body;
};

// A transfer that ended without an HTTP reply: refused connection, time-out, unknown host, TLS
// failure. The web client passes it to its callers unchanged.
class TransportError : public std::runtime_error {
public:
    TransportError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    // The transfer library's error code.
    int code() const { return m_code; }

private:
    int m_code;
};

// While one lives, the requests its thread sends reuse their connections (one to each server) instead
// of opening one each; they close when it goes. For a run of requests, such as a synchronisation pass.
class ReusedConnections {
public:
    ReusedConnections();
    ~ReusedConnections();
    ReusedConnections(const ReusedConnections&) = delete;
    ReusedConnections& operator=(const ReusedConnections&) = delete;

private:
    void* m_handle = nullptr; // the transfer library's handle, when this is the outermost scope
};

// Sends the request as one blocking transfer on the calling thread and returns the reply. Throws
// TransportError when no complete HTTP reply came back (also for a reply cut off inside its header
// block and for a body above kMaxReplyBodySize). Certificates are checked; loopback is never proxied.
HttpReply sendHttpRequest(const HttpRequest& request);

} // namespace calmora
