/*
 * Opens CONNECT tunnels through a running proxy over loopback and checks what one end sees when
 * the other finishes, resets or stops reading, and when many tunnels run at once. openTunnel()
 * consumes the handshake reply, so whatever a test reads afterwards is tunnel payload. The
 * target's callback runs alongside the test body, so progress it reports while the tunnel is open
 * goes through atomics.
 */
#include "ProxyTestSupport.h"

#include "block/httpproxy/ByteRelay.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>

namespace calmora::test {
namespace {

const std::string tunnelEstablished(ConnectHandler::tunnelEstablishedReply);

// A tunnel through a running proxy to `target`, with the 200 reply already read.
TestSocket openTunnel(const RunningProxy& proxy, const TestTarget& target)
{
    auto client = proxy.open(connectRequest(target.port()));
    // Reads exactly the reply's length: a target may send at once, and its first bytes then stay
    // in the socket for the test's own read.
    if (client.receive(tunnelEstablished.size()) != tunnelEstablished)
        throw std::runtime_error("no tunnel");
    return client;
}

TEST(GlueHandlerTest, TargetClosingFirstDeliversItsLastBytesAndClosesTheClient)
{
    LogCapture log;
    TestTarget target([](TestSocket& connection) {
        connection.send("last words");
        connection.close();
    });
    RunningProxy proxy;
    auto client = openTunnel(proxy, target);
    bool endSeen = false;
    EXPECT_EQ(client.receiveAll(&endSeen), "last words");
    EXPECT_TRUE(endSeen);
}

TEST(GlueHandlerTest, ClientEndingItsOutputStillGetsTheTargetsAnswer)
{
    LogCapture log;
    TestTarget target([](TestSocket& connection) {
        // Returns only when the client's half-close has come through the proxy, so the answer
        // travels after one direction has ended. A proxy that closed both directions at the first
        // end would lose it.
        const auto question = connection.receiveAll();
        connection.send("answer to " + question);
    });
    RunningProxy proxy;
    auto client = openTunnel(proxy, target);
    client.send("question");
    client.shutdownOutput();
    bool endSeen = false;
    EXPECT_EQ(client.receiveAll(&endSeen), "answer to question");
    EXPECT_TRUE(endSeen);
}

TEST(GlueHandlerTest, ClientGoingAwayClosesTheTargetConnection)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        LogCapture log;
        std::atomic<bool> targetSawEnd{false};
        TestTarget target([&](TestSocket& connection) {
            bool endSeen = false;
            connection.receiveAll(&endSeen);
            // An orderly end reads as 0 bytes, a reset as an error; either way it is not the timeout.
            targetSawEnd = endSeen || errno != EAGAIN;
        });
        RunningProxy proxy;
        {
            auto client = openTunnel(proxy, target);
            client.send("x");
            if (reset) {
                // Lingering switched on with zero seconds makes the close at the end of this block
                // send a reset instead of an orderly end.
                const linger abort{1, 0};
                ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
        }
        EXPECT_TRUE(eventually([&] { return targetSawEnd.load(); }));
    }
}

TEST(GlueHandlerTest, SlowClientHoldsBackReadingFromTheTarget)
{
    // What the path holds while the client reads nothing (see relayedPathHolds()); the test's ends are
    // held small.
    constexpr int kTestEndBuffer = 128 << 10;
    const std::size_t pathHolds = relayedPathHolds(kTestEndBuffer);
    // Well beyond that: a proxy that read on regardless would take in the whole stream.
    const std::size_t streamSize = std::max<std::size_t>(128u << 20, pathHolds + (16u << 20));
    const auto stream = patterned(streamSize, 7);
    std::atomic<std::size_t> sent{0};
    LogCapture log;
    TestTarget target([&](TestSocket& connection) {
        connection.holdBuffersTo(kTestEndBuffer);
        constexpr std::size_t chunk = 256u << 10;
        for (std::size_t offset = 0; offset < stream.size(); offset += chunk) {
            if (!connection.send(stream.substr(offset, chunk)))
                return;
            // Counted only after send() returns, so a chunk still blocked is left out. A shorter
            // last chunk counts as a full 256 KiB, hence the >= against the stream's size below.
            sent += chunk;
        }
    });
    RunningProxy proxy;
    auto client = openTunnel(proxy, target);
    client.holdBuffersTo(kTestEndBuffer);
    // Let the target write as much as the path will take while the client reads nothing, until its
    // writes stall (no progress over several polls).
    std::size_t lastSent = sent.load();
    int stillPolls = 0;
    EXPECT_TRUE(eventually([&] {
        const std::size_t now = sent.load();
        stillPolls = now == lastSent ? stillPolls + 1 : 0;
        lastSent = now;
        // A writer that got everything out ends the wait too, and the bound below then fails.
        return stillPolls >= 20 || now >= stream.size();
    }));
    EXPECT_LE(sent.load(), pathHolds);
    client.setTimeout(30s);
    const auto received = client.receive(streamSize);
    EXPECT_EQ(received.size(), streamSize);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both streams.
    EXPECT_TRUE(received == stream);
}

TEST(GlueHandlerTest, ManyTunnelsAtOnceKeepTheirStreamsApart)
{
    constexpr int tunnelCount = 64;
    constexpr std::size_t streamSize = 256u << 10;
    LogCapture log;
    TestTarget target(TestTarget::echo);
    RunningProxy proxy;
    std::vector<std::thread> clients;
    std::atomic<int> intact{0};
    for (int i = 0; i < tunnelCount; ++i) {
        clients.emplace_back([&, i] {
            try {
                auto client = openTunnel(proxy, target);
                client.setTimeout(30s);
                // The tunnel's number is the seed, so bytes that strayed from another tunnel spoil
                // the comparison.
                const auto stream = patterned(streamSize, static_cast<unsigned>(i));
                // Writes while the outer thread reads: the echo comes back during sending, and
                // unread replies could fill the path and block both directions.
                std::thread writer([&] {
                    client.send(stream);
                    client.shutdownOutput();
                });
                bool endSeen = false;
                const auto echoed = client.receiveAll(&endSeen);
                writer.join();
                if (endSeen && echoed == stream)
                    ++intact;
            } catch (const std::exception&) {
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(intact.load(), tunnelCount);
    EXPECT_EQ(target.accepted(), tunnelCount);
}

} // namespace
} // namespace calmora::test
