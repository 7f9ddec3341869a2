// The tutorial and the first-run home: the pages they show and the defaults their start buttons store.
#include "AccountTestSupport.h"

#include "app/controls/GreenButton.h"
#include "screens/account/HomeFirstTimeViewController.h"
#include "screens/account/TutorialViewController.h"
#include "screens/common/UserDefaults.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace calmora::test {
namespace {

// GoogleTest builds a new fixture object for each test, so the window and its page stack never
// carry over from one test to the next.
class TutorialPageTest : public QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        window.show();
    }
    RecordingMainWindow window;
};

TEST_F(TutorialPageTest, BackAndNextStepThroughThreePagesAndStopAtTheEnds)
{
    window.pushController(QStringLiteral("Tutorial"));
    auto& tutorial = *dynamic_cast<TutorialViewController*>(window.topViewController());
    EXPECT_EQ(tutorial.currentIndex(), 0);
    // isVisibleTo looks only at hiding between the button and the page, so the answer does not
    // depend on whether the window is already on screen.
    EXPECT_FALSE(tutorial.prevButton->isVisibleTo(&tutorial));
    EXPECT_FALSE(tutorial.startButton->isVisibleTo(&tutorial));
    EXPECT_FALSE(tutorial.imageView->pixmap().isNull());
    tutorial.prevButtonClicked(); // hidden, and does nothing if reached anyway
    EXPECT_EQ(tutorial.currentIndex(), 0);

    QTest::mouseClick(tutorial.nextButton, Qt::LeftButton);
    EXPECT_EQ(tutorial.titleView->text(), QStringLiteral("Create a Customized Schedule"));
    QTest::mouseClick(tutorial.nextButton, Qt::LeftButton);
    EXPECT_EQ(tutorial.currentIndex(), 2);
    EXPECT_EQ(tutorial.subtitleView->text(),
              QStringLiteral("Monitoring your focus time with Calmora's comprehensive reports"));
    EXPECT_FALSE(tutorial.nextButton->isVisibleTo(&tutorial));
    EXPECT_TRUE(tutorial.startButton->isVisibleTo(&tutorial));
    // The button is hidden on the last page, so the handler is called directly to show that the
    // index stays at 2 instead of running past the third page.
    tutorial.nextButtonClicked();
    EXPECT_EQ(tutorial.currentIndex(), 2);
    QTest::mouseClick(tutorial.prevButton, Qt::LeftButton);
    EXPECT_EQ(tutorial.currentIndex(), 1);
}

TEST_F(TutorialPageTest, StartStoresLaunchedAndOpensTheSignUpPage)
{
    window.pushController(QStringLiteral("Tutorial"));
    auto& tutorial = *dynamic_cast<TutorialViewController*>(window.topViewController());
    // Jumps straight to index 2, the page on which the start button is visible and can be clicked.
    tutorial.showPage(2);
    EXPECT_FALSE(UserDefaults::contains(UserDefaults::kLaunched));
    QTest::mouseClick(tutorial.startButton, Qt::LeftButton);
    EXPECT_EQ(UserDefaults::value(UserDefaults::kLaunched).toString(), QStringLiteral("true"));
    EXPECT_EQ(window.topPageId(), QStringLiteral("Signup"));
    // A count of one means that the sign-up page took the tutorial's place, so there is no page
    // left to go back to.
    EXPECT_EQ(window.viewControllers().size(), 1);
}

TEST_F(TutorialPageTest, FirstRunHomeStoresItsFlagAndOpensTheSessionPage)
{
    window.pushController(QStringLiteral("HomeFirstTime"));
    auto& home = *dynamic_cast<HomeFirstTimeViewController*>(window.topViewController());
    QTest::mouseClick(home.startButton, Qt::LeftButton);
    EXPECT_EQ(UserDefaults::value(UserDefaults::kHomeFirstTime).toString(), QStringLiteral("true"));
    // The two start buttons store separate flags; finishing this page must not mark the tutorial
    // as done.
    EXPECT_FALSE(UserDefaults::contains(UserDefaults::kLaunched));
    EXPECT_EQ(window.topPageId(), QStringLiteral("AddSession"));
    EXPECT_EQ(window.viewControllers().size(), 1);
}

} // namespace
} // namespace calmora::test
