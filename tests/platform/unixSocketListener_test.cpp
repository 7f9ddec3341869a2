// The listener's accepting thread at rest: asleep until a peer comes, and a finished connection's
// thread joined as soon as it ends.
#include "platform/UnixSocketListener.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace calmora;
using namespace std::chrono_literals;

namespace {

std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST(UnixSocketListener, SleepsUntilAPeerComesAndJoinsAFinishedConnectionAtOnce)
{
    test::TempDir folder;
    const auto path = (folder.path() / "listener.sock").string();
    std::atomic<int> served{0};
    platform::UnixSocketListener listener([&](platform::UnixSocket&) { ++served; },
                                          [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(listener.bindTo(path, error)) << error;
    listener.start();
    std::this_thread::sleep_for(100ms);
    const auto restingThreads = threadCount();

    const auto before = test::threadWakeups(0, "socket-accept");
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(test::threadWakeups(0, "socket-accept"), before)
        << "the accepting thread woke with nothing to do";

    auto client = platform::UnixSocket::connectTo(path, error);
    ASSERT_TRUE(client) << error;
    ASSERT_TRUE(test::eventually([&] { return served == 1; }));
    // Its thread is gone well before a periodic clean-up would have come.
    EXPECT_TRUE(test::eventually([&] { return threadCount() == restingThreads; }, 250ms));
    listener.stop();
}

} // namespace
