/*
 * Puts the avatar and arrow buttons at the end of a fixed toolbar across the top of the main
 * window. Both buttons end in avatarClicked(), which finds the window's controller through the
 * widget's parents and asks its view controller for the account menu. A click therefore does
 * nothing while the widget is outside the main window or the content has yet to appear.
 */
#include "app/shell/BtTitlebarViewController.h"

#include "app/shell/BtWindowController.h"
#include "app/shell/ShellImages.h"
#include "app/shell/ViewController.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace calmora {

namespace {
constexpr int kAvatarSize = 24;
}

BtTitlebarViewController::BtTitlebarViewController(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(4);
    // The stretch takes the spare width and pushes both buttons to the end of the strip.
    layout->addStretch();
    avatarButton = new QPushButton(this);
    avatarButton->setAccessibleName(QStringLiteral("TitlebarAvatarButton"));
    avatarButton->setFixedSize(kAvatarSize, kAvatarSize);
    avatarButton->setIconSize(QSize(kAvatarSize, kAvatarSize));
    avatarButton->setFlat(true);
    downArrowButton = new QToolButton(this);
    downArrowButton->setAccessibleName(QStringLiteral("TitlebarDownArrowButton"));
    downArrowButton->setAutoRaise(true);
    downArrowButton->setIcon(shellImage(QStringLiteral("down-arrow"), QSize(16, 16)));
    layout->addWidget(avatarButton);
    layout->addWidget(downArrowButton);
    connect(avatarButton, &QPushButton::clicked, this, &BtTitlebarViewController::avatarClicked);
    connect(downArrowButton, &QToolButton::clicked, this, &BtTitlebarViewController::downArrowButtonClicked);
}

void BtTitlebarViewController::attachTo(BtWindowController& window)
{
    auto* strip = new QToolBar(&window);
    strip->setObjectName(QStringLiteral("titlebarAccessory"));
    strip->setMovable(false);
    strip->setFloatable(false);
    // Hides the strip's entry in the window's toolbar context menu, so that it can't be switched
    // off there.
    strip->toggleViewAction()->setVisible(false);

    setParent(strip);
    // Without the expanding policy the toolbar would give this widget only its preferred width,
    // and the stretch would have nothing to take up.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    strip->addWidget(this);
    window.addToolBar(Qt::TopToolBarArea, strip);
}

void BtTitlebarViewController::setButtonsVisible(bool visible)
{
    if (avatarButton)
        avatarButton->setVisible(visible);
    if (downArrowButton)
        downArrowButton->setVisible(visible);
}

void BtTitlebarViewController::avatarClicked()
{
    if (auto* controller = BtWindowController::ofWindow(window()); controller && controller->vc)
        controller->vc->showAccountMenu();
}

void BtTitlebarViewController::downArrowButtonClicked()
{
    avatarClicked();
}

} // namespace calmora
