// The account side of the main window: the avatar buttons, the account menu, the avatar upload and
// sign-out.
#include "app/shell/BtTitlebarViewController.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/ShellImages.h"
#include "app/shell/ViewController.h"
#include "network/ServerRequest.h"
#include "platform/Base64.h"
#include "records/User.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace calmora {

namespace {

constexpr int kUploadedAvatarSize = 32;

// A menu in the dark look of the window, whatever the desktop's theme.
void makeDark(QMenu& menu)
{
    menu.setStyleSheet(
        QStringLiteral("QMenu { background: #1F2937; color: #FAFAFA; border: 1px solid #323B49; }"
                       "QMenu::item:selected { background: #323B49; }"));
}

// Closes the avatar popover as a popover goes: at a click anywhere in the main window, or at Escape.
// The popover is a window of its own rather than a popup, because a popup closes the moment another
// window opens, and with it the file chooser that the avatar chooser opens from it.
class PopoverDismisser : public QObject {
public:
    PopoverDismisser(QWidget* popover, QWidget* mainWindow)
        : QObject(popover), m_popover(popover), m_mainWindow(mainWindow)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !m_popover)
            return false;
        const bool pressInMainWindow =
            event->type() == QEvent::MouseButtonPress && m_mainWindow && widget->window() == m_mainWindow;
        const bool escape = event->type() == QEvent::KeyPress && widget->window() == m_popover &&
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (pressInMainWindow || escape)
            m_popover->close();
        return false;
    }

private:
    QPointer<QWidget> m_popover;
    QPointer<QWidget> m_mainWindow;
};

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
    if (!info->pictureUrl || !m_services.runInBackground)
        return;

    std::shared_ptr<ServerRequest> client = serverRequest ? serverRequest : ServerRequest::shared();
    QPointer<ViewController> self(this);
    const auto print = m_services.print;
    m_services.runInBackground([self, client, print, address = *info->pictureUrl] {
        std::string bytes;
        try {
            bytes = client->downloadImage(address);
        } catch (const std::exception& error) {
            if (print)
                print(error.what());
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, bytes] {
                const auto current = User::current();
                if (current->modifyUserInfo(
                        [&bytes](Auth0UserInfo& stored) { stored.picture = platform::base64Encode(bytes); }))
                    current->saveUser();
                if (!self)
                    return;
                QPixmap picture;
                picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                     static_cast<uint>(bytes.size()));
                self->setAvatarImages(picture);
            },
            Qt::QueuedConnection);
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
    makeDark(*menu);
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
    auto* popover = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("avatarPopover"));
    popover->setFixedSize(343, 381);
    auto* chooser = chooserPage.release();
    chooser->setParent(popover);
    chooser->setGeometry(popover->rect());
    chooser->loadViewIfNeeded();
    chooser->show();
    popover->move(avatarButton->mapToGlobal(QPoint(avatarButton->width() - 343, avatarButton->height())));
    new PopoverDismisser(popover, window());
    popover->show();
    popover->activateWindow();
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
    if (!m_services.runInBackground)
        return;
    std::shared_ptr<ServerRequest> client = serverRequest ? serverRequest : ServerRequest::shared();
    QPointer<ViewController> self(this);
    const auto print = m_services.print;
    m_services.runInBackground([self, client, print, token, png] {
        try {
            client->uploadAvatar(*token, png);
            client->fetchUserInfo();
        } catch (const std::exception& error) {
            if (print)
                print(std::string("Failed to upload avatar: ") + error.what());
            return;
        }
        User::current()->modifyUserInfo([](Auth0UserInfo& stored) {
            if (stored.pictureUrl) {
                stored.pictureUpdated = false;
                stored.picture.reset();
            }
        });
        queueAccountViewRefresh(self);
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
