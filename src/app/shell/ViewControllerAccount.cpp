// The account side of the main window: the avatar buttons, the account menu, the avatar popover, the
// avatar upload and sign-out. The account part does the work; this is the glue to the window.
#include "app/shell/Account.h"
#include "app/shell/AvatarPopover.h"
#include "app/shell/ShellImages.h"
#include "app/shell/TopBar.h"
#include "app/shell/ViewController.h"

#include <QMenu>
#include <QPushButton>

namespace calmora {

void ViewController::setAvatarImages(const QPixmap& image)
{
    m_topBar->setAvatar(image);
}

void ViewController::refreshAccountView()
{
    setAvatarImages(shellImage(QStringLiteral("avatar"), QSize(64, 64)));
    if (!Account::hasProfile())
        return;
    setAccountButtonsVisible(true);
    m_account->refreshAvatar();
}

void ViewController::showAccountMenu()
{
    if (!window() || !avatarButton)
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("accountMenu"));
    auto* changeAvatar = menu->addAction(tr("Change Avatar"), this, &ViewController::showAvatarPopup);
    changeAvatar->setObjectName(QStringLiteral("ChangeAvatar"));
    auto* logOut = menu->addAction(tr("Log Out"), this, &ViewController::logout);
    logOut->setObjectName(QStringLiteral("LogOut"));
    menu->setAccessibleName(tr("Account menu"));
    popUpAtFirstEntry(menu, avatarButton->mapToGlobal(QPoint(0, avatarButton->height())));
}

void ViewController::showAvatarPopup()
{
    // The avatar chooser is made by the same factory as the pages, though it never joins the stack.
    auto chooser = pageFactory().make(QStringLiteral("UploadAvatar"));
    if (!chooser || !avatarButton || !window())
        return;
    // Below the avatar button, its trailing edge on the button's.
    auto* popover = new AvatarPopover(this, std::move(chooser));
    popover->move(avatarButton->mapToGlobal(
        QPoint(avatarButton->width() - AvatarPopover::kSize.width(), avatarButton->height())));
    popover->show();
    popover->activateWindow();
}

void ViewController::uploadAvatar(const QImage& image)
{
    m_account->uploadAvatar(image);
}

void ViewController::logout()
{
    m_account->signOut();
    showLoginPage();
}

} // namespace calmora
