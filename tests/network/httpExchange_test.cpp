// The transfer itself against a raw loopback server that answers with exactly the bytes a case needs:
// replies cut short, replies too large, redirects.
#include "network/HttpExchange.h"
#include "network/ServerRequest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace calmora;

namespace {

// Serves each connection with one answer: `answer` gets the request's head and body and returns the
// bytes to write before the connection is closed.
class RawHttpServer {
public:
    using Answer = std::function<std::string(const std::string& head, const std::string& body)>;

    // Leaves sin_port at zero, so the kernel picks a free port and several servers can run side by
    // side. The socket is already listening when the constructor returns, so a request sent right
    // away waits in the backlog until serve() accepts it.
    explicit RawHttpServer(Answer answer) : m_answer(std::move(answer))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 8) != 0)
            throw std::runtime_error("cannot listen on loopback");
        // Reads back the port the kernel chose at bind; base() builds its URL from it.
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because serve() uses m_fd as soon as it runs.
        m_thread = std::thread([this] { serve(); });
    }
    ~RawHttpServer()
    {
        // The flag has to be set before the join, since serve() leaves its loop only when it sees
        // it. The descriptor is closed after the join, so its number cannot be reused while the
        // thread still polls it.
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::string> heads()
    {
        // Returns a copy made under the lock, because the serving thread may append at the same
        // time.
        std::lock_guard lock(m_mutex);
        return m_heads;
    }

private:
    void serve()
    {
        while (!m_stopping) {
            // The wait ends after 100 ms even without a connection, so m_stopping is looked at
            // again regularly.
            pollfd waiting{m_fd, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string received;
            char buffer[4096];
            std::size_t headEnd = std::string::npos;
            // A head may arrive in several pieces. Searching all the bytes so far also finds a
            // blank line that was split between two reads. If the peer closes first, headEnd stays
            // npos: the head is then everything received and the body is empty.
            while (headEnd == std::string::npos) {
                const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
                if (count <= 0)
                    break;
                received.append(buffer, static_cast<std::size_t>(count));
                headEnd = received.find("\r\n\r\n");
            }
            std::string head = received.substr(0, headEnd);
            // Skips the four bytes of the blank line and keeps any body bytes that arrived
            // together with the head.
            std::string body = headEnd == std::string::npos ? "" : received.substr(headEnd + 4);
            // Matches this exact spelling only; 16 is the length of "Content-Length: ", and stoul
            // stops at the line end. Without the header, the body is just what came with the head.
            if (const auto lengthAt = head.find("Content-Length: "); lengthAt != std::string::npos) {
                const auto length = std::stoul(head.substr(lengthAt + 16));
                while (body.size() < length) {
                    const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
                    if (count <= 0)
                        break;
                    body.append(buffer, static_cast<std::size_t>(count));
                }
            }
            {
                // Recorded before the reply is sent, so a caller that has its reply will find the
                // request in heads().
                std::lock_guard lock(m_mutex);
                m_heads.push_back(head);
            }
            const std::string reply = m_answer(head, body);
            // send may take only part of a large reply. A client that gives up early makes send
            // fail, and MSG_NOSIGNAL keeps that from raising SIGPIPE, which would end the test
            // process.
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t count = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                sent += static_cast<std::size_t>(count);
            }
            ::close(client);
        }
    }

    Answer m_answer;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<std::string> m_heads;
    std::thread m_thread;
};

// The message of the TransportError that `request` ends with; "<no error>" when it returned.
std::string transportFailure(const HttpRequest& request)
{
    // Other exception types pass through and fail the calling test.
    try {
        sendHttpRequest(request);
    } catch (const TransportError& error) {
        return error.what();
    }
    return "<no error>";
}

TEST(HttpExchange, IncompleteAndOversizedRepliesAreTransportErrors)
{
    // One byte over the limit, the smallest body that has to be refused.
    const std::string tooLarge(kMaxReplyBodySize + 1, 'x');
    RawHttpServer server([&](const std::string& head, const std::string&) -> std::string {
        // The space that ends each prefix makes it match the whole path, as the HTTP version
        // follows it in the request line.
        if (head.starts_with("GET /cut-in-status "))
            return "HTTP/1.1 200 OK\r\nContent-Ty";
        if (head.starts_with("GET /cut-in-headers "))
            return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        // Announces 10 bytes but sends 4 before the connection closes.
        if (head.starts_with("GET /cut-in-body "))
            return "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"a\"";
        // Sends no body at all, so the size error can only come from the announced length. The
        // next case announces nothing, so there the limit has to be noticed while the body
        // arrives.
        if (head.starts_with("GET /announced-too-large "))
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(tooLarge.size()) + "\r\n\r\n";
        if (head.starts_with("GET /too-large "))
            return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + tooLarge;
        if (head.starts_with("GET /until-close "))
            return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{}";
        return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    });
    // Leaves the method at its default, which has to be GET for the answers above to match.
    const auto get = [&](const std::string& path) {
        HttpRequest request;
        request.url = server.base() + path;
        return request;
    };
    EXPECT_NE(transportFailure(get("/cut-in-status")), "<no error>");
    EXPECT_EQ(transportFailure(get("/cut-in-headers")), "The reply ended inside its header block");
    EXPECT_NE(transportFailure(get("/cut-in-body")), "<no error>");
    const std::string largeMessage =
        "The reply is larger than " + std::to_string(kMaxReplyBodySize / (1024 * 1024)) + " MiB";
    EXPECT_EQ(transportFailure(get("/announced-too-large")), largeMessage);
    EXPECT_EQ(transportFailure(get("/too-large")), largeMessage);

    // A reply that ends with the connection is complete.
    const HttpReply reply = sendHttpRequest(get("/until-close"));
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(reply.body, "{}");
}

TEST(HttpExchange, SecretsFollowRedirectsOnlyWithinTheirOrigin)
{
    RawHttpServer elsewhere([](const std::string&, const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    });
    RawHttpServer identity([&](const std::string& head, const std::string& body) -> std::string {
        const auto redirect = [](const std::string& status, const std::string& location) {
            return "HTTP/1.1 " + status + "\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
        };
        // 307 and 308 both tell the client to repeat the method and body, so a followed redirect
        // would carry the form data along.
        if (head.starts_with("POST /oauth/token "))
            return redirect("307 Temporary Redirect", elsewhere.base() + "/oauth/token");
        // A relative location resolves against the request's own URL and so stays on this server.
        if (head.starts_with("POST /moved "))
            return redirect("308 Permanent Redirect", "/here");
        // Echoes the body, which lets the test see that the redirected request was still a POST
        // with its form intact.
        if (head.starts_with("POST /here "))
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    });

    // The password grant's redirect to another host is answered with the redirect itself.
    ServiceSettings settings;
    settings.identityBase = identity.base();
    settings.webApiBase = identity.base();
    settings.clientSecret = "client-secret";
    ServerRequest client(settings);
    try {
        client.login("ada@example.com", "Secret-123");
        ADD_FAILURE() << "the redirect was followed";
    } catch (const Auth0Error& error) {
        EXPECT_EQ(error.statusCode(), 307);
    }
    // The status alone does not show where the password went; this checks that the other server
    // received nothing.
    EXPECT_TRUE(elsewhere.heads().empty());

    // Within the origin a redirect is followed, with the request repeated as it was.
    HttpRequest request;
    request.url = identity.base() + "/moved";
    request.method = "POST";
    request.body = "password=Secret-123";
    request.keepRedirectsInOrigin = true;
    const HttpReply reply = sendHttpRequest(request);
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(reply.body, "password=Secret-123");

    // A request without secrets still follows a redirect anywhere.
    request.url = identity.base() + "/oauth/token";
    // Method and body are still those set above; only the URL and this flag differ.
    request.keepRedirectsInOrigin = false;
    EXPECT_EQ(sendHttpRequest(request).statusCode, 200);
    // Exactly one request: this last one, and none from the earlier login.
    EXPECT_EQ(elsewhere.heads().size(), 1u);
}

} // namespace
