// The main window makes the daily performance page and the share card for their identifiers.
#include "app/shell/ViewController.h"
#include "screens/performance/DailyPerformanceViewController.h"
#include "screens/performance/ShareViewController.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

TEST(PerformancePagesInMainWindow, TheMainWindowMakesTheRealPages)
{
    const PageFactory pages = ViewController::mainPageFactory();
    EXPECT_TRUE(
        qobject_cast<DailyPerformanceViewController*>(pages.make(QStringLiteral("DailyPerformance")).get()));
    EXPECT_TRUE(qobject_cast<ShareViewController*>(pages.make(QStringLiteral("Share")).get()));
}

} // namespace
} // namespace calmora
