/*
 * Shows how many minutes the finished session lasted and offers to share it. The constructor
 * leaves the duration line empty; viewWillAppear fills it from the navigation data, and
 * viewDidAppear marks the home row. The share button empties the navigation container and opens
 * the share page.
 */
#include "screens/home/FocusCompleteViewController.h"

#include "app/controls/GreenButton.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "app/style/Palette.h"
#include "screens/home/Countdown.h"
#include "screens/home/HomeImages.h"
#include "screens/home/HomePages.h"
#include "screens/home/HomeWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace calmora {

FocusCompleteViewController::FocusCompleteViewController(QWidget* parent) : NSNavigationController(parent)
{
    setWindowTitle(QStringLiteral("FocusComplete"));
    buildInterface();
}

void FocusCompleteViewController::buildInterface()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(32, 24, 32, 32);
    page->setSpacing(12);
    // With a stretch of 1 here and 2 at the end, a third of the spare height lies above the
    // content.
    page->addStretch(1);

    auto* badge = new QLabel(this);
    badge->setPixmap(homeImage(QStringLiteral("check"), QSize(112, 112)));
    badge->setAlignment(Qt::AlignHCenter);
    page->addWidget(badge);
    page->addSpacing(12);

    auto* title = makeLabel(tr("Session complete"), 28, QFont::Bold, Palette::white(), this);
    title->setAlignment(Qt::AlignHCenter);
    page->addWidget(title);
    concludeTextView = makeLabel(QString(), 18, QFont::Medium, Palette::lightGrey(), this);
    concludeTextView->setObjectName(QStringLiteral("ConcludeText"));
    concludeTextView->setAlignment(Qt::AlignHCenter);
    concludeTextView->setWordWrap(true);
    page->addWidget(concludeTextView);
    page->addSpacing(20);

    shareButton = makeGreenButton(tr("Share"), this);
    shareButton->setObjectName(QStringLiteral("ShareButton"));
    shareButton->setIcon(homeImage(QStringLiteral("share"), QSize(20, 20)));
    shareButton->setIconSize(QSize(20, 20));
    shareButton->setMinimumWidth(200);
    connect(shareButton, &QPushButton::clicked, this, &FocusCompleteViewController::shareButtonClicked);
    // The alignment keeps the button at its own width; without it the layout would stretch it
    // across the page.
    page->addWidget(shareButton, 0, Qt::AlignHCenter);
    page->addStretch(2);
}

void FocusCompleteViewController::viewDidAppear()
{
    NSNavigationController::viewDidAppear();
    markHomeRow(this);
}

void FocusCompleteViewController::viewWillAppear()
{
    NSNavigationController::viewWillAppear();
    // Worked out again at each appearance, so the text follows the current data. 1530 seconds give
    // 25.5 + 0.5, shown as 26; %n also lets a translation choose its plural form.
    concludeTextView->setText(
        tr("You were in the zone for %n mins", nullptr, concludeMinutes(navigationData())));
}

void FocusCompleteViewController::shareButtonClicked()
{
    auto* container = navigationController();
    if (!container)
        return;
    // Emptied before the push, so the share page does not land on top of this finished one.
    container->popAll();
    container->pushController(QStringLiteral("Share"));
}

} // namespace calmora
