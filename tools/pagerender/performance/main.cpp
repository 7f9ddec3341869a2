// Draws the daily performance page and the share card inside the main window to PNG files, in English
// and in Chinese, to look at them without a desktop: the top of the year of days, a long run further
// down, the share page with its rank, and the card image itself. Runs on the offscreen platform in a
// temporary home with a sample account and the stand-in web service on loopback (for the rank).
// Usage: calmora-render-performance [OUTPUT_FOLDER].
#include "RenderHome.h"
#include "RenderServices.h"
#include "SampleAccount.h"
#include "StandinHarness.h"
#include "app/shell/AppServices.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/LanguageChoice.h"
#include "app/shell/ViewController.h"
#include "app/style/AppStyle.h"
#include "app/style/Translations.h"
#include "platform/LocalCalendar.h"
#include "records/BtConfig.h"
#include "screens/common/UserDefaults.h"
#include "screens/performance/DailyPerformanceViewController.h"
#include "screens/performance/ShareViewController.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <iostream>

using namespace calmora;
namespace fs = std::filesystem;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

bool save(const QImage& image, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path)) {
        std::cerr << "calmora-render-performance: cannot write " << path.toStdString() << std::endl;
        return false;
    }
    std::cout << path.toStdString() << std::endl;
    return true;
}

bool failed(const char* what)
{
    std::cerr << "calmora-render-performance: " << what << std::endl;
    return false;
}

template <class Page>
Page* topPage(ViewController& vc)
{
    return qobject_cast<Page*>(vc.topPage());
}

// The first listed day of the longest run: the list scrolled to show it whole.
int rowOfLongestRun(const DailyPerformanceViewController& page)
{
    std::int64_t longest = 0;
    int row = 2;
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        if (page.items[i].consecutiveDays > longest) {
            longest = page.items[i].consecutiveDays;
            row = static_cast<int>(i) + 2 - static_cast<int>(longest / 2);
        }
    }
    return row;
}

bool renderLanguage(InterfaceLanguage language, const QString& folder)
{
    const QString suffix =
        language == InterfaceLanguage::english ? QStringLiteral("en") : QStringLiteral("zh");
    installTranslations(interfaceLocale(language));
    QSettings().clear();
    UserDefaults::setPreferredLanguages(languageOption(language).preferredLanguages);
    UserDefaults::setValue(UserDefaults::kLaunched, true);
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, true);

    BtWindowController window({});
    auto* vc = new ViewController(render::quietServices());
    window.setCentralWidget(vc);
    window.resize(1200, 800);
    window.show();
    settle();
    // Opened from the home page's button, as a person does (which unmarks the sidebar's row).
    const auto openDaily = [vc] {
        QPushButton* button = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] { return (button = vc->findChild<QPushButton*>(QStringLiteral("DailyPerformanceButton"))); },
            60000);
        if (shown)
            button->click();
        return topPage<DailyPerformanceViewController>(*vc);
    };
    auto* daily = openDaily();
    if (!daily || !QTest::qWaitFor([&] { return daily->isLoaded(); }, 60000))
        return failed("the daily performance page did not load");
    settle();
    bool ok = save(window.grab().toImage(), folder, QStringLiteral("daily-") + suffix);
    daily->tableView->scrollTo(daily->tableView->model()->index(rowOfLongestRun(*daily), 0),
                               QAbstractItemView::PositionAtTop);
    settle();
    ok = save(window.grab().toImage(), folder, QStringLiteral("daily-run-") + suffix) && ok;
    daily->tableView->verticalScrollBar()->setValue(daily->tableView->verticalScrollBar()->maximum());
    settle();
    ok = save(window.grab().toImage(), folder, QStringLiteral("daily-end-") + suffix) && ok;

    // Back: the home page, its row marked again.
    daily->backButtonClicked();
    settle();
    ok = save(window.grab().toImage(), folder, QStringLiteral("home-after-daily-") + suffix) && ok;
    daily = openDaily();
    if (!daily || !QTest::qWaitFor([&] { return daily->isLoaded(); }, 60000))
        return failed("the daily performance page did not open again");

    daily->shareButtonClicked();
    settle();
    auto* share = topPage<ShareViewController>(*vc);
    if (!share ||
        !QTest::qWaitFor([&] { return share->isLoaded() && share->rankTextView->isVisible(); }, 60000))
        return failed("the share card did not load with its rank");
    settle();
    ok = save(window.grab().toImage(), folder, QStringLiteral("share-") + suffix) && ok;
    const auto card = share->renderCard();
    if (!card)
        return failed("the card did not render");
    ok = save(QImage::fromData(QByteArray::fromStdString(*card), "PNG"), folder,
              QStringLiteral("card-") + suffix) &&
         ok;
    share->showSharingPicker();
    settle();
    if (share->sharingPicker) {
        QImage composed = window.grab().toImage();
        QPainter painter(&composed);
        painter.drawPixmap(window.mapFromGlobal(share->sharingPicker->mapToGlobal(QPoint(0, 0))),
                           share->sharingPicker->grab());
        painter.end();
        ok = save(composed, folder, QStringLiteral("share-picker-") + suffix) && ok;
        share->sharingPicker->close();
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CALMORA_RENDER_DEFAULT_DIR);
    fs::create_directories(folder.toStdString());

    const render::RenderHome home;
    QApplication::setOrganizationName(QStringLiteral("Calmora"));
    QApplication::setApplicationName(QStringLiteral("Calmora"));
    QApplication application(argc, argv);
    calmora::applyAppStyle();
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 11));

    // All of today's sessions are in, whatever the hour the tool runs at.
    sample::SampleAccountOptions options;
    options.now = platform::startOfLocalDay(platform::systemClock().now()) + std::chrono::hours(23);
    sample::fillSampleAccount(options);
    standin::StandinHarness standin;
    standin.writeServiceJson(BtConfig::appSupportDirectory());

    bool ok = renderLanguage(InterfaceLanguage::english, folder);
    ok = renderLanguage(InterfaceLanguage::simplifiedChinese, folder) && ok;
    return ok ? 0 : 1;
}
