/*
 * Delivers the same notice through a working fake notifier and a failing one, checking what was
 * shown and what was printed.
 */
#include "helperlink/UserNotification.h"
#include "platform/FakeDesktopNotifier.h"
#include "records/HelperLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace calmora;

namespace {

TEST(UserNotification, ShowsTheNoticeOrLogsWhyItCouldNot)
{
    test::TempHome home;
    HelperLog::resetForTesting();
    platform::FakeDesktopNotifier notifier;
    deliverUserNotification(notifier, "Blocked", "Back to work");
    // The fake records title and text joined by a bar.
    EXPECT_EQ(notifier.shown(), std::vector<std::string>{"Blocked|Back to work"});

    platform::FakeDesktopNotifier noService("no notification service");
    // Capture starts after the first delivery, so anything that one prints goes unchecked.
    testing::internal::CaptureStdout();
    deliverUserNotification(noService, "Blocked", "Back to work");
    // The whole output is compared, so an extra line or a time stamp would fail here.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Cannot deliver notification: no notification service\n");
    EXPECT_TRUE(noService.shown().empty());
}

} // namespace
