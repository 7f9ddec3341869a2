// The listener's accepting thread at rest: asleep until a peer comes, and a finished connection's
// thread joined as soon as it ends.
#include "platform/UnixSocketListener.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>

using namespace calmora;
using namespace std::chrono_literals;

namespace {

#ifdef SYS_poll
constexpr std::initializer_list<long> pollCalls = {SYS_poll, SYS_ppoll};
#else
constexpr std::initializer_list<long> pollCalls = {SYS_ppoll};
#endif

std::set<std::string> threadIds()
{
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(task.path().filename());
    return ids;
}

std::size_t listedThreadCount()
{
    return threadIds().size();
}

std::size_t descriptorCount()
{
    const std::filesystem::directory_iterator descriptors("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(descriptors), end(descriptors)));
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

    // The accepting thread is the one the listener started; it is at rest once it waits in poll().
    pid_t accepting = 0;
    ASSERT_TRUE(test::eventually([&] {
        const auto named = test::threadsNamed("socket-accept");
        accepting = named.size() == 1 ? named.front() : 0;
        return accepting != 0 && test::threadWaits(accepting, pollCalls);
    }));
    const auto restingThreads = listedThreadCount();
    const auto restingDescriptors = descriptorCount();
    const auto wakeups = [accepting] {
        return test::threadWakeups(::getpid(), {}, 0, accepting);
    };
    const auto settled = wakeups();
    // A window is the measurement here: a thread that looks round on a timer (once a second, say) wakes
    // within it, one that waits for a peer does not.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(wakeups(), settled) << "the accepting thread woke with nothing to do";

    for (int peer = 1; peer <= 3; ++peer) {
        SCOPED_TRACE(peer);
        auto client = platform::UnixSocket::connectTo(path, error);
        ASSERT_TRUE(client) << error;
        ASSERT_TRUE(test::eventually([&] { return served == peer; }));
        // Its thread is joined, and its descriptor closed with it, as it ends: the accepting thread has no
        // timer to look round by, so a join left for later would wait for the next peer. (The kernel
        // drops an ended thread from the list whether it is joined or not; the descriptor goes only then.)
        // Beside them, the client's own socket.
        EXPECT_TRUE(test::eventually([&] {
            return listedThreadCount() == restingThreads && descriptorCount() == restingDescriptors + 1;
        }));
    }
    listener.stop();
}

} // namespace
