/*
 * Checks that work done on a background thread hands its result to a follow-up on the thread of a
 * context object, and that the follow-up is dropped when the context is gone, the work throws or
 * no value comes. A follow-up runs only while this thread handles events, so the tests either wait
 * for a condition or join the workers first and then send the posted events.
 */
#include "app/threads/RunThen.h"
#include "support/qt/QtEventually.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using calmora::app::deliverTo;
using calmora::app::runThen;

namespace {

// The deliveries still waiting on a context: each is a child watcher until it runs or is dropped.
int pendingDeliveries(const QObject& context)
{
    return static_cast<int>(context.findChildren<QFutureWatcherBase*>().size());
}

TEST(RunThen, DeliversTheResultOnTheContextsThread)
{
    QObject context;
    // Atomic because the worker writes it. The two variables below need no lock, since the
    // follow-up runs on the thread that reads them.
    std::atomic<QThread*> workThread = nullptr;
    QThread* doneThread = nullptr;
    int result = 0;
    runThen(
        &context,
        [&workThread] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            doneThread = QThread::currentThread();
            result = value;
        });
    ASSERT_EVENTUALLY(result == 42);
    EXPECT_NE(workThread.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(doneThread, QCoreApplication::instance()->thread());
    EXPECT_EVENTUALLY(pendingDeliveries(context) == 0);
}

TEST(RunThen, SkipsTheFollowUpWhenTheContextHasGone)
{
    auto context = std::make_unique<QObject>();
    QSemaphore release;
    auto workFinished = std::make_shared<std::atomic<bool>>(false);
    bool doneRan = false;
    runThen(
        context.get(),
        [&release, workFinished] {
            release.acquire();
            workFinished->store(true);
            return std::string("late");
        },
        [&doneRan](const std::string&) { doneRan = true; });
    // The work is blocked on the semaphore until the context is destroyed, so its result is sure
    // to come too late. The join that follows also keeps the semaphore, captured by reference,
    // alive for as long as the worker uses it.
    context.reset();
    release.release();
    calmora::platform::backgroundThreads()->joinAll();
    EXPECT_TRUE(workFinished->load());
    // Every delivery is posted by now: handle them all, and none may run `done`.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(doneRan);
}

TEST(RunThen, WorkThatThrowsIsReportedAndRunsNoFollowUp)
{
    QObject context;
    bool doneRan = false;
    testing::internal::CaptureStdout();
    runThen(
        &context, []() -> int { throw std::runtime_error("disk gone"); },
        [&doneRan](int) { doneRan = true; });
    // Joined before the capture is read, so that the report has been written by then.
    calmora::platform::backgroundThreads()->joinAll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Background work failed: disk gone\n");
    EXPECT_EVENTUALLY(pendingDeliveries(context) == 0);
    EXPECT_FALSE(doneRan);
}

TEST(DeliverTo, RunsOnceOnTheContextsThreadWhoeverCalls)
{
    QObject context;
    QStringList received;
    QThread* doneThread = nullptr;
    auto deliver = deliverTo<std::string>(&context, [&](std::string reply) {
        doneThread = QThread::currentThread();
        received.append(QString::fromStdString(reply));
    });
    // The thread's copy of deliver shares one delivery with the copy out here: "first" uses it up
    // and "second" is ignored.
    std::thread caller([deliver] {
        deliver("first");
        deliver("second");
    });
    caller.join();
    ASSERT_EVENTUALLY(!received.isEmpty());
    QCoreApplication::sendPostedEvents(); // the caller has ended: a second delivery would be posted by now
    EXPECT_EQ(received, QStringList{"first"});
    EXPECT_EQ(doneThread, QCoreApplication::instance()->thread());
}

TEST(DeliverTo, DroppedWithoutAValueRunsNothingAndLeavesNothingBehind)
{
    QObject context;
    bool ran = false;
    {
        auto deliver = deliverTo(&context, [&ran] { ran = true; });
        // The watcher exists as soon as deliver is made. Leaving the block destroys the last copy
        // uncalled, which has to remove the watcher too.
        EXPECT_EQ(pendingDeliveries(context), 1);
    }
    EXPECT_EVENTUALLY(pendingDeliveries(context) == 0);
    EXPECT_FALSE(ran);
}

} // namespace
