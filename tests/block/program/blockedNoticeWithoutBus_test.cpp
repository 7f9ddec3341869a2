// Without a session bus the blocked-application notice gives up at once with one log line.
#include "block/BlockAppExecutor.h"
#include "platform/desktop/SessionBusNotifier.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace calmora;
using namespace std::chrono_literals;

namespace {

TEST(BlockedNotice, WithoutASessionBusReturnsPromptlyAndSaysSoInTheLog)
{
    test::TempHome home;
    test::TempDir nowhere;
    // The address is well formed, but its socket path lies in a fresh temporary folder where
    // nothing creates it, so there is no bus to connect to.
    test::ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS",
                               "unix:path=" + (nowhere.path() / "no-bus").string());
    test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    Configuration::setShared(nullptr);
    HelperLog::resetForTesting();
    HelperLog::setup("helper");

    platform::SessionBusNotifier notifier("CalmoraHelper", "");
    // The steady clock keeps a change of the system time out of the measurement.
    const auto start = std::chrono::steady_clock::now();
    postBlockedNotification(notifier);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    const auto log = test::readFile(*HelperLog::logFilePath());
    // One mention anywhere in the log is enough here; on failure the whole log is printed.
    EXPECT_NE(log.find("notification"), std::string::npos) << log;
    HelperLog::resetForTesting();
}

} // namespace
