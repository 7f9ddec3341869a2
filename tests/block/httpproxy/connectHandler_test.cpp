/*
 * Exercises the proxy's CONNECT handling, first as plain target parsing and host refusal, then
 * over real loopback sockets. The fixture joins a log capture, an echo server and a running proxy;
 * a socket test sends raw request text to the proxy, compares the bytes that come back and in
 * several cases checks the captured log too. A working tunnel shows as the established reply
 * followed by the client's own bytes echoed, a refusal as the bad-request reply followed by the
 * end of the stream.
 */
#include "ProxyTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace calmora::test {
namespace {

const std::string badRequest(ConnectHandler::badRequestReply);
const std::string tunnelEstablished(ConnectHandler::tunnelEstablishedReply);

TEST(ConnectHandlerTarget, SplitsHostAndPortLikeTheProxyReadsThem)
{
    struct Case {
        std::string uri;
        ConnectHandler::Target expected;
    };
    // The host ends at the first colon and the rest must be one whole number, else the port is 80:
    // "example.org:1:2" leaves "1:2", which is none. Without a colon the whole text serves as
    // both, so "8080" gives host "8080" and port 8080. A number that fits long long is kept even
    // when it is no valid port, such as -1 or 70000; one that overflows falls back to 80.
    const std::vector<Case> cases = {
        {"example.org:443", {"example.org", 443}},
        {"example.org", {"example.org", 80}},
        {"example.org:", {"example.org", 80}},
        {"example.org:https", {"example.org", 80}},
        {"example.org:+8443", {"example.org", 8443}},
        {"example.org:-1", {"example.org", -1}},
        {"example.org:70000", {"example.org", 70000}},
        {"example.org:1:2", {"example.org", 80}},
        {"example.org:--1", {"example.org", 80}},
        {"example.org:99999999999999999999999", {"example.org", 80}},
        {"example.org:-9223372036854775808", {"example.org", std::numeric_limits<long long>::min()}},
        {"example.org:+-1", {"example.org", 80}},
        {":443", {"", 443}},
        {"8080", {"8080", 8080}},
        {"[::1]:443", {"[", 80}},
        {"", {"", 80}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectHandler::parseTarget(c.uri), c.expected) << c.uri;
}

TEST(ConnectHandlerTarget, RefusesTheSuffixCaseSensitively)
{
    const std::string suffix(ConnectHandler::refusedHostSuffix);
    EXPECT_TRUE(ConnectHandler::isRefusedHost(suffix));
    EXPECT_TRUE(ConnectHandler::isRefusedHost("www." + suffix));
    // The suffix is matched as bare text, so a longer name that merely ends in it is refused
    // without a dot in between.
    EXPECT_TRUE(ConnectHandler::isRefusedHost("not" + suffix));
    EXPECT_FALSE(ConnectHandler::isRefusedHost(suffix.substr(1) + ".org"));
    std::string upper = suffix;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_FALSE(ConnectHandler::isRefusedHost(upper));
}

// Members are built in this order and destroyed in reverse: the capturing loggers are registered
// before the proxy starts, and the proxy is stopped before the echo target joins its connection
// threads. Each test gets a fresh fixture, so accepted() starts at 0.
class ConnectHandlerTest : public ::testing::Test {
protected:
    LogCapture log;
    TestTarget echoTarget{TestTarget::echo};
    RunningProxy proxy;
};

TEST_F(ConnectHandlerTest, RefusalsGetTheExactReplyAndTheClientsInputIsDropped)
{
    struct Case {
        std::string name;
        std::string request;
        spdlog::level::level_enum level;
        std::string logLine;
    };
    const std::string suffix(ConnectHandler::refusedHostSuffix);
    // Lives to the end of the test, so the port stays bound and refusing while its case runs.
    const RefusingPort closedPort;
    const std::vector<Case> cases = {
        {"not CONNECT", "GET http://127.0.0.1/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", spdlog::level::err,
         "Invalid HTTP method: GET"},
        {"refused domain", "CONNECT " + suffix + ":443 HTTP/1.1\r\n\r\n", spdlog::level::info,
         "Blocked " + suffix},
        {"refused subdomain", "CONNECT www." + suffix + ":443 HTTP/1.1\r\n\r\n", spdlog::level::info,
         "Blocked www." + suffix},
        // A control character in the request line is logged escaped, so it cannot start a line.
        {"control character in the host", "CONNECT a\xC2\x85" + suffix + ":443 HTTP/1.1\r\n\r\n",
         spdlog::level::info, "Blocked a\\u0085" + suffix},
        {"target refuses", "CONNECT 127.0.0.1:" + std::to_string(closedPort.port()) + " HTTP/1.1\r\n\r\n",
         spdlog::level::err, "Connect failed: "},
        // An empty host names no machine; it must not be taken for this one (the echo target listens here).
        {"no host", "CONNECT :" + std::to_string(echoTarget.port()) + " HTTP/1.1\r\n\r\n", spdlog::level::err,
         "Connect failed: "},
        {"port out of range", "CONNECT 127.0.0.1:70000 HTTP/1.1\r\n\r\n", spdlog::level::err,
         "Connect failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = proxy.open(c.request);
        bool endSeen = false;
        EXPECT_EQ(client.receiveAll(&endSeen), badRequest);
        // The same text would also come back after a read timeout; only this flag proves that the
        // proxy ended its output.
        EXPECT_TRUE(endSeen) << "the proxy's output side stays open";
        EXPECT_TRUE(log.contains(c.level, c.logLine));
        // Only the output side is closed: more bytes are taken (and dropped) rather than reset.
        EXPECT_TRUE(client.send("ignored"));
        // Had the proxy closed the connection whole, its system would have answered these bytes with a
        // reset, and the next send would fail.
        ASSERT_TRUE(client.waitUntilSentIsAnswered());
        EXPECT_TRUE(client.send("ignored"));
    }
    // The hostless request is the only one carrying this port, so a connection here would mean the
    // empty host was taken for the local machine.
    EXPECT_EQ(echoTarget.accepted(), 0);
}

TEST_F(ConnectHandlerTest, ClientThatEndsItsOutputRightAfterTheRequestStillGetsTheWholeRefusal)
{
    auto client = proxy.open("GET / HTTP/1.1\r\n\r\n");
    // The end of input can reach the proxy before its reply is written, and must not cut that
    // reply short.
    client.shutdownOutput();
    EXPECT_EQ(client.receiveAll(), badRequest);
}

TEST_F(ConnectHandlerTest, TargetWithoutUsablePortGoesToPort80)
{
    // Whether something listens on port 80 depends on the machine, so a probe connection, closed
    // at once, decides which reply to expect.
    const bool port80Listening = [] {
        try {
            TestSocket::connectTo(80);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }();
    for (const std::string uri : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:http"}) {
        SCOPED_TRACE(uri);
        auto client = proxy.open("CONNECT " + uri + " HTTP/1.1\r\n\r\n");
        if (port80Listening) {
            // Reads just the reply's length, as an open tunnel need not end and receiveAll() could
            // wait for the timeout.
            EXPECT_EQ(client.receive(tunnelEstablished.size()), tunnelEstablished);
        } else {
            EXPECT_EQ(client.receiveAll(), badRequest);
        }
        // Proves the default port whichever way the connection went.
        EXPECT_TRUE(log.contains(spdlog::level::info, "Connecting to 127.0.0.1:80"));
    }
}

TEST_F(ConnectHandlerTest, UnparsableRequestClosesTheConnectionWithoutReply)
{
    auto client = proxy.open("\x01\x02 nonsense\r\n\r\n");
    bool endSeen = false;
    EXPECT_EQ(client.receiveAll(&endSeen), "");
    EXPECT_TRUE(endSeen);
}

TEST_F(ConnectHandlerTest, BytesSentWithTheRequestAreForwardedFirstAndInOrder)
{
    // The first bytes leave in the same send as the request, and the later ones may arrive before
    // the tunnel stands; both must wait behind the established reply and keep their order.
    auto client = proxy.open(connectRequest(echoTarget.port()) + "first bytes|");
    client.send("later bytes");
    const std::string expected = tunnelEstablished + "first bytes|later bytes";
    EXPECT_EQ(client.receive(expected.size()), expected);
    EXPECT_TRUE(log.contains(spdlog::level::info,
                             "CONNECT 127.0.0.1:" + std::to_string(echoTarget.port()) + " HTTP/1.1"));
    EXPECT_TRUE(
        log.contains(spdlog::level::info, "Connected to 127.0.0.1:" + std::to_string(echoTarget.port())));
    EXPECT_TRUE(log.contains(spdlog::level::debug, "Removing ConnectHandler from pipeline"));
}

TEST_F(ConnectHandlerTest, NumericAndNamedTargetsBothTunnel)
{
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto client =
            proxy.open("CONNECT " + host + ":" + std::to_string(echoTarget.port()) + " HTTP/1.1\r\n\r\n");
        client.send("ping");
        const std::string expected = tunnelEstablished + "ping";
        EXPECT_EQ(client.receive(expected.size()), expected);
    }
}

TEST_F(ConnectHandlerTest, NothingIsAnsweredBeforeTheEndOfTheRequestAndItsBodyIsNotForwarded)
{
    auto client = proxy.open("CONNECT 127.0.0.1:" + std::to_string(echoTarget.port()) +
                             " HTTP/1.1\r\nContent-Length: 5\r\n\r\nab");
    // Once the target has accepted, the silence checked next cannot be blamed on a connection
    // still being made.
    ASSERT_TRUE(eventually([&] { return echoTarget.accepted() == 1; }));
    // Silence is the expected result, so a short timeout keeps the test quick; the long one is
    // restored before real data is awaited.
    client.setTimeout(200ms);
    EXPECT_EQ(client.receive(1), "");
    client.setTimeout(waitBound(60s));
    // The body is 5 bytes and "ab" has gone already: "cde" completes it and is dropped, and "ping"
    // is the first tunnelled data.
    client.send("cdeping");
    const std::string expected = tunnelEstablished + "ping";
    EXPECT_EQ(client.receive(expected.size()), expected);
    client.shutdownOutput();
    // The client's end of output makes the echo target end its own, and no stray body bytes may
    // turn up before that.
    EXPECT_EQ(client.receiveAll(), "");
}

} // namespace
} // namespace calmora::test
