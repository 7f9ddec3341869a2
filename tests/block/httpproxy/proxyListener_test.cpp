// Connections accepted by a busy event loop go to a less busy one of its group.

#include "ProxyTestSupport.h"

#include "block/httpproxy/ProxyListener.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <future>

namespace calmora::test {
namespace {

// Adds to a loop's channel count without any socket behind it, so a test can set how busy a loop
// looks.
struct IdleChannel : ClosableChannel {
    void close() override {}
};

// Runs `work` on `loop`'s thread and waits for it.
template <typename Work>
auto onLoop(EventLoop& loop, Work work)
{
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    boost::asio::post(loop.context(), [&task] { task(); });
    // Call this from outside the loop's thread: there, the wait would keep the posted task from
    // ever running.
    return result.get();
}

// The loop receives references to the elements, so the vector must not be resized and has to
// outlive the group; the tests declare it first for that reason.
void trackOn(EventLoop& loop, std::vector<IdleChannel>& channels)
{
    onLoop(loop, [&] {
        for (auto& channel : channels)
            loop.track(channel);
        return 0;
    });
}

TEST(ProxyListenerTest, ALoopHandsConnectionsOnOnlyWhenItHoldsClearlyMoreThanTheLeastBusy)
{
    // The loads become margin + 1, 1 and 0. The first loop is more than the margin above the third
    // and hands on; the second is only 1 above it and keeps its own.
    std::vector<IdleChannel> busy(EventLoopGroup::handOffMargin + 1);
    std::vector<IdleChannel> fewer(1);
    EventLoopGroup group(3);
    EXPECT_EQ(&group.lessBusy(group.at(0)), &group.at(0));

    trackOn(group.at(0), busy);
    trackOn(group.at(1), fewer);
    EXPECT_EQ(&group.lessBusy(group.at(0)), &group.at(2)) << "the least busy loop takes it";
    EXPECT_EQ(&group.lessBusy(group.at(1)), &group.at(1)) << "within the margin a loop keeps its own";
    EXPECT_EQ(&group.lessBusy(group.at(2)), &group.at(2));
}

TEST(ProxyListenerTest, AConnectionHandedToAnotherLoopIsServedThere)
{
    LogCapture log;
    TestTarget target(TestTarget::echo);
    std::vector<IdleChannel> busy(EventLoopGroup::handOffMargin + 2);
    EventLoopGroup group(2);
    trackOn(group.at(0), busy);

    auto notice = std::make_shared<ProxyListener::ClosedNotice>([] {});
    auto listener = std::make_shared<ProxyListener>(group.at(0), notice, &group);
    boost::system::error_code error;
    // Port 0 lets the system choose a free one, which port() reports after the bind.
    ASSERT_TRUE(listener->bind({boost::asio::ip::address_v4::loopback(), 0}, error)) << error.message();
    const int port = listener->port();
    onLoop(group.at(0), [&] {
        listener->startAccepting();
        return 0;
    });
    // The test gives up its reference before connecting, so accepting has to keep the listener
    // alive by itself.
    listener.reset();

    auto client = TestSocket::connectTo(port);
    client.send(connectRequest(target.port()));
    const std::string established(ConnectHandler::tunnelEstablishedReply);
    EXPECT_EQ(client.receive(established.size()), established);
    client.send("through the other loop");
    EXPECT_EQ(client.receive(22), "through the other loop");
    // The tunnel's two ends live on the second loop; the first holds what it held before.
    EXPECT_EQ(onLoop(group.at(1), [&] { return group.at(1).channelCount(); }), 2u);
    // Serving the tunnel here would have added its two ends to this count.
    EXPECT_EQ(onLoop(group.at(0), [&] { return group.at(0).channelCount(); }), busy.size() + 1);
}

} // namespace
} // namespace calmora::test
