#include "ProxyTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace calmora::test {
namespace {

const std::string tunnelEstablished(ConnectHandler::tunnelEstablishedReply);

// A tunnel through a running proxy to `target`, with the 200 reply already read.
TestSocket openTunnel(const RunningProxy& proxy, const TestTarget& target)
{
    auto client = proxy.open(connectRequest(target.port()));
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
                const linger abort{1, 0};
                ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
        }
        EXPECT_TRUE(eventually([&] { return targetSawEnd.load(); }));
    }
}

TEST(GlueHandlerTest, SlowClientHoldsBackReadingFromTheTarget)
{
    constexpr std::size_t streamSize = 128u << 20;
    const auto stream = patterned(streamSize, 7);
    std::atomic<std::size_t> sent{0};
    LogCapture log;
    TestTarget target([&](TestSocket& connection) {
        constexpr std::size_t chunk = 256u << 10;
        for (std::size_t offset = 0; offset < stream.size(); offset += chunk) {
            if (!connection.send(stream.substr(offset, chunk)))
                return;
            sent += chunk;
        }
    });
    RunningProxy proxy;
    auto client = openTunnel(proxy, target);
    // Let the target write as much as the path will take while the client reads nothing. Socket buffers
    // hold some megabytes; a proxy that read on regardless would take in the whole stream.
    std::this_thread::sleep_for(1s);
    EXPECT_LT(sent.load(), 48u << 20);
    client.setTimeout(30s);
    const auto received = client.receive(streamSize);
    EXPECT_EQ(received.size(), streamSize);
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
                const auto stream = patterned(streamSize, static_cast<unsigned>(i));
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
