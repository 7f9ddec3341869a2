#include "platform/BackgroundThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace calmora::platform;
using namespace std::chrono_literals;

namespace {

TEST(BackgroundThreads, JoinAllWaitsForEveryTaskIncludingOnesStartedByTasks)
{
    BackgroundThreads threads;
    std::atomic<int> done{0};
    std::promise<void> release;
    const auto released = release.get_future().share();
    for (int index = 0; index < 3; ++index) {
        threads.start([&, released] {
            released.wait();
            threads.start([&] { ++done; });
            ++done;
        });
    }
    release.set_value();
    threads.joinAll();
    EXPECT_EQ(done.load(), 6);
}

TEST(BackgroundThreads, TheOwnerGoingJoinsWhatStillRuns)
{
    std::atomic<bool> finished{false};
    {
        BackgroundThreads threads;
        threads.start([&] {
            std::this_thread::sleep_for(50ms); // still running when the owner goes
            finished = true;
        });
    }
    EXPECT_TRUE(finished.load());
}

} // namespace
