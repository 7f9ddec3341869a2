// The account side of the main window: the avatar buttons, the account menu, the avatar upload and
// sign-out.
#include "app/shell/BtTitlebarViewController.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/ShellImages.h"
#include "app/shell/ViewController.h"
#include "app/threads/RunThen.h"
#include "network/ServerRequest.h"
#include "platform/Base64.h"
#include "records/User.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace calmora {

namespace {

constexpr int kUploadedAvatarSize = 32;

} // namespace

void ViewController::setAvatarImages(const QPixmap& image)
{
    // The buttons are round: the picture is drawn into a circle.
    QPixmap round(64, 64);
    round.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(round.rect());
        painter.setClipPath(circle);
        painter.drawPixmap(round.rect(), image);
    }
    const QIcon icon(round);
    if (avatarButton)
        avatarButton->setIcon(icon);
    if (auto* controller = BtWindowController::ofWindow(window()); controller && controller->titlevc) {
        if (controller->titlevc->avatarButton)
            controller->titlevc->avatarButton->setIcon(icon);
    }
}

void ViewController::refreshAccountView()
{
    setAvatarImages(shellImage(QStringLiteral("avatar"), QSize(64, 64)));
    const auto user = User::current();
    const auto info = user->userInfo();
    if (!info)
        return;
    setAccountButtonsVisible(true);

    if (info->picture) {
        if (const auto bytes = platform::base64Decode(*info->picture)) {
            QPixmap picture;
            picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                 static_cast<uint>(bytes->size()));
            setAvatarImages(picture);
        }
        return;
    }
    if (info->pictureUpdated)
        return;
    user->modifyUserInfo([](Auth0UserInfo& stored) { stored.pictureUpdated = true; });
    if (!info->pictureUrl)
        return;

    std::shared_ptr<ServerRequest> client = serverRequest ? serverRequest : ServerRequest::shared();
    const auto print = m_services.print;
    app::runThen(
        this,
        [client, print, address = *info->pictureUrl]() -> std::optional<std::string> {
            try {
                return client->downloadImage(address);
            } catch (const std::exception& error) {
                if (print)
                    print(error.what());
                return std::nullopt;
            }
        },
        [this](std::optional<std::string> bytes) {
            if (!bytes)
                return;
            const auto current = User::current();
            if (current->modifyUserInfo(
                    [&bytes](Auth0UserInfo& stored) { stored.picture = platform::base64Encode(*bytes); }))
                current->saveUser();
            QPixmap picture;
            picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                 static_cast<uint>(bytes->size()));
            setAvatarImages(picture);
        });
}

void ViewController::showAccountMenu()
{
    auto* host = window();
    if (!host || !avatarButton)
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("accountMenu"));
    auto* changeAvatar = menu->addAction(tr("Change Avatar"), this, &ViewController::showAvatarPopup);
    changeAvatar->setObjectName(QStringLiteral("ChangeAvatar"));
    auto* logOut = menu->addAction(tr("Log Out"), this, &ViewController::logout);
    logOut->setObjectName(QStringLiteral("LogOut"));
    // Always at the window's own avatar button, also when the title strip's buttons were clicked.
    menu->popup(avatarButton->mapToGlobal(QPoint(0, avatarButton->height())));
}

void ViewController::showAvatarPopup()
{
    // The avatar chooser is made by the same factory as the pages, though it never joins the stack.
    auto chooserPage = pageFactory().make(QStringLiteral("UploadAvatar"));
    if (!chooserPage || !avatarButton)
        return;
    auto* popover = new QWidget(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("avatarPopover"));
    popover->setFixedSize(343, 381);
    auto* chooser = chooserPage.release();
    chooser->setParent(popover);
    chooser->setGeometry(popover->rect());
    chooser->loadViewIfNeeded();
    chooser->show();
    popover->move(avatarButton->mapToGlobal(QPoint(avatarButton->width() - 343, avatarButton->height())));
    popover->show();
}

void ViewController::uploadAvatar(const QImage& image)
{
    const auto token = User::current()->token();
    if (!token) {
        print("No token, will not upload avatar");
        return;
    }
    std::optional<std::string> png;
    const QImage scaled = image.scaled(kUploadedAvatarSize, kUploadedAvatarSize, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!scaled.isNull() && buffer.open(QIODevice::WriteOnly) && scaled.save(&buffer, "PNG"))
        png = encoded.toStdString();
    std::shared_ptr<ServerRequest> client = serverRequest ? serverRequest : ServerRequest::shared();
    const auto print = m_services.print;
    app::runThen(
        this,
        [client, print, token, png] {
            try {
                client->uploadAvatar(*token, png);
                client->fetchUserInfo();
            } catch (const std::exception& error) {
                if (print)
                    print(std::string("Failed to upload avatar: ") + error.what());
                return false;
            }
            User::current()->modifyUserInfo([](Auth0UserInfo& stored) {
                if (stored.pictureUrl) {
                    stored.pictureUpdated = false;
                    stored.picture.reset();
                }
            });
            return true;
        },
        [this](bool uploaded) {
            if (uploaded)
                refreshAccountView();
        });
}

void ViewController::logout()
{
    User::current()->logout();
    sendToHelper(
        [](BrisktideHelperProtocol& helper) { helper.reloadUserWithUserId({}, [](const std::string&) {}); });
    showLoginPage();
}

} // namespace calmora
