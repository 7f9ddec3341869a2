/*
 * Checks a bounded thread pool, its timed waits on sockets, and a queue that runs work one piece
 * at a time. The tests hold tasks back with promises and then read atomics, locked vectors or
 * reported lines, so outcomes rest on ordering more than on sleeps. Results are read once
 * joinAll() has returned or the pool or queue has gone out of scope. That is why what the tasks
 * capture by reference is mostly declared outside that scope or outlives the join.
 */
#include "platform/BackgroundThreads.h"
#include "platform/SerialQueue.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace calmora::platform;
using namespace std::chrono_literals;
using calmora::test::eventually;

namespace {

// What a pool or queue reported, kept for the test to read.
struct Reports {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The returned function keeps a pointer to this object, so the Reports must outlive the pool
    // or queue it is given to. The lock is needed because lines can come from more than one
    // thread.
    std::function<void(const std::string&)> reporter()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    std::vector<std::string> taken()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// Counts the entries of /proc/self/task, one for each thread of this process, the caller included.
// Only differences from an earlier reading mean anything, since the test program may have other
// threads.
std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A connected pair of sockets, closed when it goes.
struct SocketPair {
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    ~SocketPair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

TEST(BackgroundThreads, JoinAllWaitsForEveryTaskIncludingOnesStartedByTasks)
{
    BackgroundThreads threads;
    std::atomic<int> done{0};
    std::promise<void> release;
    const auto released = release.get_future().share();
    for (int index = 0; index < 3; ++index) {
        threads.start([&, released] {
            released.wait();
            // The inner task is handed over while its parent still runs, so there is no moment
            // between the two when the pool has nothing left to do.
            threads.start([&] { ++done; });
            ++done;
        });
    }
    release.set_value();
    threads.joinAll();
    // Three outer tasks and the one each of them starts: 3 + 3 = 6.
    EXPECT_EQ(done.load(), 6);
}

TEST(BackgroundThreads, TheOwnerGoingJoinsWhatStillRuns)
{
    std::atomic<bool> finished{false};
    {
        // The inner scope makes the pool's destructor run before the check, while the flag it
        // waits on still exists.
        BackgroundThreads threads;
        threads.start([&] {
            std::this_thread::sleep_for(50ms); // still running when the owner goes
            finished = true;
        });
    }
    EXPECT_TRUE(finished.load());
}

TEST(BackgroundThreads, RunsNoMoreThanItsBoundAtOnceAndJoinAllLeavesNoThreadBehind)
{
    const auto before = threadCount();
    BackgroundThreads threads({}, 2);
    std::mutex mutex;
    std::set<std::thread::id> workers;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> done{0};
    std::promise<void> release;
    const auto released = release.get_future().share();
    for (int index = 0; index < 12; ++index) {
        threads.start([&, released] {
            const int now = ++running;
            // Raises the recorded maximum to this task's count. A failed exchange reloads the
            // current maximum into most, so a task with now = 1 that finds 2 stored stops without
            // lowering it.
            for (int most = mostAtOnce; now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
            }
            {
                std::lock_guard lock(mutex);
                workers.insert(std::this_thread::get_id());
            }
            // Holding the tasks here forces both workers to take one. Without it, one quick worker
            // could run all twelve and the set would hold a single id.
            released.wait();
            --running;
            ++done;
        });
    }
    EXPECT_TRUE(eventually([&] { return running == 2; }));
    EXPECT_EQ(threadCount(), before + 2);
    release.set_value();
    threads.joinAll();
    EXPECT_EQ(done.load(), 12);
    EXPECT_EQ(mostAtOnce.load(), 2);
    EXPECT_EQ(workers.size(), 2u);
    // A joined thread may still be leaving the kernel's list for a moment after its join returns.
    EXPECT_TRUE(eventually([&] { return threadCount() == before; }, 5s))
        << threadCount() << " threads; a forked child must find no thread of the pool left";

    // Later work starts the threads again.
    threads.start([&] { ++done; });
    threads.joinAll();
    EXPECT_EQ(done.load(), 13);
}

TEST(BackgroundThreads, AThrowingTaskIsReportedAndEndsOnlyItself)
{
    Reports reports;
    // With a bound of one the tasks run one after another, which fixes the order of the two
    // reports checked below.
    BackgroundThreads threads(reports.reporter(), 1);
    std::atomic<int> done{0};
    threads.start([] { throw std::runtime_error("no such table: sessions"); });
    // An int has no what() to quote, hence the "unknown exception" text.
    threads.start([] { throw 42; });
    threads.start([&] { ++done; });
    threads.joinAll();
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(reports.taken(), (std::vector<std::string>{"Background task failed: no such table: sessions",
                                                         "Background task failed: unknown exception"}));
}

TEST(BackgroundThreads, AWatchHearsBytesAsTheyArriveAndATimeoutWhenNoneCome)
{
    BackgroundThreads threads;
    SocketPair pair;
    std::mutex mutex;
    std::vector<std::string> events;
    const auto note = [&](std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    };
    using Next = std::optional<std::chrono::milliseconds>;
    // The handler's answer steers the watch: a duration keeps it going with that timeout, and
    // nullopt ends it.
    threads.watch(pair.fds[0], 60s, [&](BackgroundThreads::WatchEvent event) -> Next {
        if (event == BackgroundThreads::WatchEvent::timedOut) {
            note("timed out");
            return std::nullopt;
        }
        char bytes[16];
        const auto count = ::recv(pair.fds[0], bytes, sizeof(bytes), 0);
        // At the end of the stream recv() gives 0, noted as an empty string. An error's -1 is
        // raised to 0 too, as the cast would otherwise turn it into a huge length.
        note(std::string(bytes, static_cast<std::size_t>(std::max<ssize_t>(count, 0))));
        if (count > 0) // until the peer hangs up
            return 60s;
        return std::nullopt;
    });
    ASSERT_EQ(::send(pair.fds[1], "one", 3, 0), 3);
    // A stream socket keeps no message borders, so sending "two" before "one" was read could yield
    // a single "onetwo".
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return events.size() == 1;
    }));
    ASSERT_EQ(::send(pair.fds[1], "two", 3, 0), 3);
    ::shutdown(pair.fds[1], SHUT_WR);
    threads.joinAll();
    EXPECT_EQ(events, (std::vector<std::string>{"one", "two", ""}));

    SocketPair silent;
    threads.watch(silent.fds[0], 50ms, [&](BackgroundThreads::WatchEvent event) -> Next {
        note(event == BackgroundThreads::WatchEvent::timedOut ? "timed out" : "readable");
        return std::nullopt;
    });
    threads.joinAll();
    EXPECT_EQ(events.back(), "timed out");
}

TEST(BackgroundThreads, WatchesAreServedWhileEveryWorkerWaitsForThem)
{
    // One worker, busy waiting for what only a watch's handler gives: were the wait itself a task of
    // the pool, it would queue behind the worker for ever.
    BackgroundThreads threads({}, 1);
    SocketPair pair;
    std::promise<std::string> reply;
    std::atomic<bool> answered{false};
    threads.start([&] {
        threads.watch(pair.fds[0], 60s,
                      [&](BackgroundThreads::WatchEvent) -> std::optional<std::chrono::milliseconds> {
                          char byte = 0;
                          ::recv(pair.fds[0], &byte, 1, 0);
                          // A promise takes a value only once, so the watch has to end after this
                          // call.
                          reply.set_value(std::string(1, byte));
                          return std::nullopt;
                      });
        ASSERT_EQ(::send(pair.fds[1], "y", 1, 0), 1);
        // The limited wait turns a handler that is never served into a failed check instead of a
        // hang.
        answered = reply.get_future().wait_for(60s) == std::future_status::ready;
    });
    threads.joinAll();
    EXPECT_TRUE(answered.load());
}

TEST(BackgroundThreads, AThrowingHandlerEndsItsWatchAndJoinAllFromAPoolThreadDoesNotHang)
{
    Reports reports;
    BackgroundThreads threads(reports.reporter());
    SocketPair pair;
    threads.watch(pair.fds[0], 60s,
                  [](BackgroundThreads::WatchEvent) -> std::optional<std::chrono::milliseconds> {
                      throw std::runtime_error("bad reply");
                  });
    ASSERT_EQ(::send(pair.fds[1], "x", 1, 0), 1);
    threads.start([&] { threads.joinAll(); });
    threads.joinAll();
    auto lines = reports.taken();
    // The two reports have no fixed order between them. Sorted, the capital B comes before the
    // small j.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Background wait failed: bad reply",
                         "joinAll() was called from a thread of the pool, which cannot wait for itself"}));
}

TEST(SerialQueue, WorkThatThrowsIsReportedAndTheQueueGoesOn)
{
    Reports reports;
    std::vector<int> done;
    {
        SerialQueue queue("throwing", reports.reporter());
        queue.submit([&] { done.push_back(1); });
        queue.submit([] { throw std::runtime_error("browser went away"); });
        queue.submit([&] { done.push_back(3); });
    }
    EXPECT_EQ(done, (std::vector<int>{1, 3}));
    EXPECT_EQ(reports.taken(), std::vector<std::string>{"Work on throwing failed: browser went away"});
}

// While the work that runs is held up, no more than the capacity waits behind it, in order; once the
// queue drains there is room again.
TEST(SerialQueue, WithACapacityRefusesWorkBeyondItWhileTheRunningWorkIsHeldUp)
{
    std::promise<void> release;
    std::atomic<bool> holding{false};
    std::mutex mutex;
    std::vector<int> done;
    const auto record = [&](int item) {
        // The item is copied because record's parameter is gone by the time the work runs.
        return [&, item] {
            std::lock_guard lock(mutex);
            done.push_back(item);
        };
    };
    {
        SerialQueue queue("bounded", {}, 2);
        EXPECT_TRUE(queue.submit([&, held = release.get_future().share()] {
            holding = true;
            held.wait();
        }));
        // Until the first work has started it could still fill one of the two waiting places, and
        // then item 2 might be refused.
        ASSERT_TRUE(eventually([&] { return holding.load(); }));
        EXPECT_TRUE(queue.submit(record(1)));
        EXPECT_TRUE(queue.submit(record(2)));
        EXPECT_FALSE(queue.submit(record(3)));
        release.set_value();
        // Once both items are recorded neither is waiting any more, so item 4 finds room.
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return done.size() == 2;
        }));
        EXPECT_TRUE(queue.submit(record(4)));
    }
    EXPECT_EQ(done, (std::vector<int>{1, 2, 4}));
}

} // namespace
