// A pair of glue handlers on an event loop of its own, between two real loopback connections, with the
// splice relay and with the buffer that stands in where splice is refused.

#include "ProxyTestSupport.h"

#include "block/httpproxy/EventLoop.h"
#include "block/httpproxy/GlueHandler.h"

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>

namespace calmora::test {
namespace {

using boost::asio::ip::tcp;

// Two ends of one loopback connection: the outer end for the test, the inner end for the proxy.
struct Connection {
    TestSocket outer;
    int inner = -1;
};

// The ends of pipes this process holds open now: two for each pipe.
int openPipeEnds()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("pipe:"))
            ++count;
    }
    return count;
}

Connection connectedPair()
{
    int port = 0;
    const auto listener = listenOnLoopback(1, port);
    Connection connection{TestSocket::connectTo(port)};
    connection.inner = ::accept(listener.fd(), nullptr, nullptr);
    return connection;
}

class GluePairTest : public ::testing::TestWithParam<ByteRelay::Mode> {
protected:
    void SetUp() override
    {
        pipeEndsBefore = openPipeEnds();
        auto client = connectedPair();
        auto target = connectedPair();
        this->client = std::move(client.outer);
        this->target = std::move(target.outer);
        std::promise<void> started;
        boost::asio::post(loop.context(), [&, clientFd = client.inner, targetFd = target.inner] {
            auto [first, second] = GlueHandler::matchedPair(GetParam());
            first->handlerAdded(tcp::socket(loop.context(), tcp::v4(), clientFd), 1);
            second->handlerAdded(tcp::socket(loop.context(), tcp::v4(), targetFd), 2);
            loop.track(*first);
            loop.track(*second);
            clientSide = first;
            targetSide = second;
            EXPECT_EQ(first->relayMode(), GetParam());
            first->replay("early ");
            first->startReading();
            second->startReading();
            started.set_value();
        });
        started.get_future().wait();
    }

    // Whether both handlers are gone and the loop tracks nothing any more.
    bool tunnelFreed()
    {
        std::promise<bool> freed;
        boost::asio::post(loop.context(), [&] {
            freed.set_value(clientSide.expired() && targetSide.expired() && loop.channelCount() == 0);
        });
        return freed.get_future().get();
    }

    int pipeEndsBefore = 0;
    EventLoop loop;
    TestSocket client;
    TestSocket target;
    std::weak_ptr<GlueHandler> clientSide;
    std::weak_ptr<GlueHandler> targetSide;
};

TEST_P(GluePairTest, StreamsCrossBothWaysAndTheClientsHalfCloseLetsTheAnswerThrough)
{
    const auto upstream = patterned(8u << 20, 1);
    const auto downstream = patterned(12u << 20, 2);
    client.setTimeout(30s);
    target.setTimeout(30s);
    std::thread clientWriter([&] {
        client.send(upstream);
        client.shutdownOutput();
    });
    bool clientSawEnd = false;
    std::string received;
    std::thread clientReader([&] { received = client.receiveAll(&clientSawEnd); });
    target.send(downstream);
    bool targetSawEnd = false;
    const auto arrived = target.receiveAll(&targetSawEnd);
    EXPECT_TRUE(targetSawEnd);
    EXPECT_TRUE(arrived == "early " + upstream);
    // The target answers after the client's end reached it, then ends too.
    target.send("answer");
    target.shutdownOutput();
    clientWriter.join();
    clientReader.join();
    EXPECT_TRUE(clientSawEnd);
    EXPECT_TRUE(received == downstream + "answer");
    EXPECT_TRUE(eventually([&] { return tunnelFreed(); }));
}

TEST_P(GluePairTest, TargetEndingClosesTheSilentClientCompletely)
{
    EXPECT_EQ(target.receive(6), "early ");
    target.send("bye");
    target.shutdownOutput();
    bool clientSawEnd = false;
    EXPECT_EQ(client.receiveAll(&clientSawEnd), "bye");
    EXPECT_TRUE(clientSawEnd);
    // Nothing keeps the tunnel open for the client any more: the target's input ends as well, although
    // the client neither sent an end nor closed.
    bool targetSawEnd = false;
    target.receiveAll(&targetSawEnd);
    EXPECT_TRUE(targetSawEnd);
    EXPECT_TRUE(eventually([&] { return tunnelFreed(); }));
}

TEST_P(GluePairTest, ASlowReaderHoldsBackTheOtherSideAndLosesNothing)
{
    // What the path holds while the client reads nothing (see relayedPathHolds()); the test's ends are
    // held small.
    constexpr int kTestEndBuffer = 128 << 10;
    client.holdBuffersTo(kTestEndBuffer);
    target.holdBuffersTo(kTestEndBuffer);
    const std::size_t pathHolds = relayedPathHolds(kTestEndBuffer);
    // Well beyond that: a handler that read on regardless would take in the whole stream.
    const std::size_t streamSize = std::max<std::size_t>(64u << 20, pathHolds + (16u << 20));
    const auto stream = patterned(streamSize, 3);
    std::atomic<std::size_t> sent{0};
    std::thread targetWriter([&] {
        constexpr std::size_t chunk = 256u << 10;
        for (std::size_t offset = 0; offset < stream.size(); offset += chunk) {
            if (!target.send(stream.substr(offset, chunk)))
                return;
            sent += chunk;
        }
    });
    // Once the writer has stalled for a while (or sent everything), what it got rid of is bounded by
    // what the path holds. A writer only slowed down by a busy machine is taken for stalled early: that
    // leaves less sent, never more.
    std::size_t last = 0;
    auto lastChange = std::chrono::steady_clock::now();
    eventually([&] {
        const auto now = sent.load();
        if (now != last || now == 0) {
            last = now;
            lastChange = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - lastChange > 300ms;
    });
    EXPECT_LE(sent.load(), pathHolds);
    client.setTimeout(30s);
    const auto received = client.receive(streamSize);
    targetWriter.join();
    EXPECT_TRUE(received == stream);
}

TEST_P(GluePairTest, AResetOnTheClientClosesTheTarget)
{
    EXPECT_EQ(target.receive(6), "early ");
    const linger abort{1, 0};
    ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    client.close();
    bool targetSawEnd = false;
    target.receiveAll(&targetSawEnd);
    EXPECT_TRUE(targetSawEnd || errno == ECONNRESET);
    EXPECT_TRUE(eventually([&] { return tunnelFreed(); }));
}

TEST_P(GluePairTest, OnlyADirectionThatCarriesBytesMakesAPipeWhichItKeeps)
{
    EXPECT_EQ(target.receive(6), "early ");
    EXPECT_EQ(openPipeEnds(), pipeEndsBefore) << "nothing has been read yet";
    const int onePipe = GetParam() == ByteRelay::Mode::splice ? 2 : 0;
    for (const std::string bytes : {"ping", "again"}) {
        client.send(bytes);
        EXPECT_EQ(target.receive(bytes.size()), bytes);
        EXPECT_EQ(openPipeEnds(), pipeEndsBefore + onePipe) << bytes;
    }
    // The target ends without ever sending: its direction closes the tunnel without a pipe of its own.
    target.shutdownOutput();
    bool clientSawEnd = false;
    client.receiveAll(&clientSawEnd);
    EXPECT_TRUE(clientSawEnd);
    EXPECT_TRUE(eventually([&] { return tunnelFreed(); }));
    EXPECT_EQ(openPipeEnds(), pipeEndsBefore);
}

INSTANTIATE_TEST_SUITE_P(Relays, GluePairTest,
                         ::testing::Values(ByteRelay::Mode::splice, ByteRelay::Mode::buffer),
                         [](const auto& info) {
                             return info.param == ByteRelay::Mode::splice ? "splice" : "buffer";
                         });

} // namespace
} // namespace calmora::test
