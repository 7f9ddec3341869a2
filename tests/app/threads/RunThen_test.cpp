#include "app/threads/RunThen.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

using calmora::app::runThen;

TEST(RunThen, DeliversTheResultOnTheContextsThread)
{
    QObject context;
    QThread* workThread = nullptr;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return result == 42; }, 10000));
    EXPECT_NE(workThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(doneThread, QCoreApplication::instance()->thread());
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
        },
        [&doneRan] { doneRan = true; });
    context.reset();
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workFinished->load(); }, 10000));
    calmora::app::backgroundPool().waitForDone(10000);
    QCoreApplication::processEvents();
    QTest::qWait(50);
    EXPECT_FALSE(doneRan);
}

TEST(RunThen, FireAndForgetWorkThatThrowsIsReportedAndThePoolGoesOn)
{
    testing::internal::CaptureStdout();
    std::atomic<bool> laterRan{false};
    calmora::app::runInBackground([] { throw std::runtime_error("no such table: users"); });
    calmora::app::runInBackground([&laterRan] { laterRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return laterRan.load(); }, 10000));
    calmora::app::backgroundPool().waitForDone(10000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Background work failed: no such table: users\n");
}
