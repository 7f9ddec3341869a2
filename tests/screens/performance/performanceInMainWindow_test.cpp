// The main window makes the daily performance page and the share card for their identifiers, and says
// what went wrong with the card whole.
#include "SharePageFixture.h"
#include "app/shell/AppServices.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/TransientMessageBox.h"
#include "app/shell/ViewController.h"
#include "app/shell/WrappedText.h"
#include "app/style/Translations.h"
#include "screens/common/UserDefaults.h"
#include "screens/performance/DailyPerformanceViewController.h"
#include "screens/performance/ShareViewController.h"

#include <QAbstractButton>
#include <QDir>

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

using ShareInMainWindow = test::SharePageTest;

// In the main window made as small as it goes, in either language, a save into a folder that cannot be
// written says so in the top bar: the whole sentence with the whole path, over lines within the strip
// before the language box.
TEST_F(ShareInMainWindow, ASaveThatFailsIsSaidWholeAtTheSmallestSize)
{
    signInWithStreak();
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);
    dialogs->savePath = QDir::home().filePath(
        QStringLiteral("a folder that is not there/focus cards/CalmoraShare2026-12-15 09.41.07.png"));
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Chinese, QLocale::China)}) {
        installTranslations(locale);
        BtWindowController window({});
        auto* vc = new ViewController(AppServices{});
        window.setCentralWidget(vc);
        window.resize(1, 1);
        window.show();
        QCoreApplication::processEvents();
        vc->pushController(QStringLiteral("Share"));
        auto* page = qobject_cast<ShareViewController*>(vc->topPage());
        ASSERT_TRUE(page);
        ASSERT_TRUE(test::waitFor([&] { return page->isLoaded(); }));

        QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return vc->messageBox->isShowing(); }));
        const QString said = ShareViewController::tr("The image could not be saved to %1.")
                                 .arg(QDir::toNativeSeparators(dialogs->savePath));
        WrappedText* text = vc->messageBox->text();
        EXPECT_EQ(text->text(), said);
        EXPECT_EQ(text->linesAt(text->width()).join(QString()), said);
        EXPECT_LE(text->widestLineAt(text->width()), text->width());
        EXPECT_LE(text->heightForWidth(text->width()), text->height());
        // Slid in, it rests in the strip until its time is over.
        ASSERT_TRUE(test::waitFor([&] { return vc->messageBox->timer().isActive(); }));
        const QRect box(vc->messageBox->mapTo(&window, QPoint(0, 0)), vc->messageBox->size());
        const int stripStart = vc->sidebar()->mapTo(&window, QPoint(vc->sidebar()->width(), 0)).x();
        const int stripEnd = vc->languageBox->mapTo(&window, QPoint(0, 0)).x();
        EXPECT_GE(box.left(), stripStart) << window.width();
        EXPECT_LE(box.right(), stripEnd) << window.width();
        EXPECT_TRUE(window.rect().contains(box)) << window.width() << "x" << window.height();
        EXPECT_GT(box.height(), 2 * text->fontMetrics().height()) << "over lines, grown downwards";
    }
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace
} // namespace calmora
