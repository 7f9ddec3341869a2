/*
 * Shows a welcome picture, two texts and a start button in a centred column. Clicking the button
 * records in the user defaults that the person has started, then replaces the page with
 * "AddSession".
 */
#include "screens/account/HomeFirstTimeViewController.h"

#include "app/controls/GreenButton.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "screens/account/AccountNavigation.h"
#include "screens/account/AccountPageLook.h"
#include "screens/common/UserDefaults.h"

#include <QLabel>
#include <QVBoxLayout>

namespace calmora {

HomeFirstTimeViewController::HomeFirstTimeViewController(QWidget* parent) : NSNavigationController(parent)
{
    constexpr QSize pictureSize(400, 250);
    QVBoxLayout* column = centredColumn(this, 520);
    auto* picture = new QLabel(this);
    // The label keeps its 400 x 250 size even if accountImage returns a null pixmap, so the texts
    // below stay in place.
    picture->setFixedSize(pictureSize);
    picture->setPixmap(accountImage(QStringLiteral("home_first_time"), pictureSize, this));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addSpacing(32);
    auto* title = makeTitle(tr("Ready for your first focus session?"), this);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(12);
    auto* subtitle =
        makeSubtitle(tr("Pick a blocklist and a duration. Calmora keeps the apps and websites on it "
                        "out of reach until the time is up."),
                     this);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    column->addSpacing(32);
    startButton = new GreenButton(tr("Start Focusing"), this);
    startButton->setObjectName(QStringLiteral("StartFocusing"));
    startButton->setMinimumWidth(240);
    column->addWidget(startButton, 0, Qt::AlignHCenter);

    connect(startButton, &QPushButton::clicked, this, &HomeFirstTimeViewController::startButtonClicked);
}

void HomeFirstTimeViewController::viewDidLoad()
{
    // The title colour is applied when the page loads, not in the constructor.
    setTitleColor(startButton, Palette::white());
}

// The flag is stored first, because replaceAllPages then pops this page from its container. The
// value is the string "true", not a boolean, so readers must compare accordingly.
void HomeFirstTimeViewController::startButtonClicked()
{
    UserDefaults::setValue(UserDefaults::kHomeFirstTime, QStringLiteral("true"));
    replaceAllPages(this, QStringLiteral("AddSession"));
}

} // namespace calmora
