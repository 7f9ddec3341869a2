// Writes the main window's screens, its menus and an alert to PNG files, in English and in Chinese, to
// look at them without a desktop: calmora-render-shell OUTPUT_FOLDER [SCALE]. SCALE 2 draws as a screen of
// twice the density does (files NAME@2x.png). Runs on the offscreen platform in a temporary home.
#include "RenderHome.h"
#include "RenderServices.h"
#include "SampleAccount.h"
#include "app/shell/AppServices.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/LanguageChoice.h"
#include "app/shell/Sidebar.h"
#include "app/shell/TransientMessageBox.h"
#include "app/shell/UserDefaults.h"
#include "app/shell/ViewController.h"
#include "app/style/AppStyle.h"
#include "app/style/InterfaceFont.h"
#include "app/style/Palette.h"
#include "app/style/Translations.h"
#include "platform/Base64.h"
#include "records/User.h"

#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iostream>

using namespace calmora;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

QString fileSuffix; // "@2x" at scale 2

bool save(QWidget& widget, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + fileSuffix + QStringLiteral(".png");
    if (!widget.grab().save(path)) {
        std::cerr << "calmora-render-shell: cannot write " << path.toStdString() << std::endl;
        return false;
    }
    std::cout << path.toStdString() << std::endl;
    return true;
}

// A portrait for the avatar: the initials on a soft gradient, as a profile picture would be.
std::string avatarPicture()
{
    QImage picture(128, 128, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QLinearGradient fill(0, 0, 128, 128);
    fill.setColorAt(0, Palette::popupFill());
    fill.setColorAt(1, Palette::selectionBackground());
    painter.fillRect(picture.rect(), fill);
    QFont font = painter.font();
    font.setPixelSize(52);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Palette::white());
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("AL"));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png.toStdString();
}

void signIn()
{
    sample::fillSampleAccount();
    User::current()->modifyUserInfo([](Auth0UserInfo& info) {
        info.picture = platform::base64Encode(avatarPicture());
        info.pictureUpdated = true;
    });
}

// A session refused for a long reason, as the helper may give one.
QString longSessionMessage(InterfaceLanguage language)
{
    const QString reason =
        language == InterfaceLanguage::english
            ? QStringLiteral("the blocklist \"Deep work\" names applications that the helper could not find "
                             "on this computer (/usr/share/applications/org.example.Notes.desktop and "
                             "two more), and websites that it could not add to the blocked page list "
                             "before the session was due to begin")
            : QStringLiteral("屏蔽列表“深度工作”中的应用在这台电脑上找不到"
                             "（/usr/share/applications/org.example.Notes.desktop 等三个），"
                             "其中的网站也未能在专注开始之前加入屏蔽页面的列表，请检查后再试一次");
    return QCoreApplication::translate("calmora::AddSessionViewController", "The session could not start: %1")
        .arg(reason);
}

// The keyboard focus on the widget, as Tab would put it there.
void focusByKeyboard(QWidget& window, QWidget* widget)
{
    QApplication::setActiveWindow(&window);
    window.setAttribute(Qt::WA_KeyboardFocusChange); // what the Tab key sets: the focus shows
    if (widget)
        widget->setFocus(Qt::TabFocusReason);
    settle();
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
    bool ok = true;

    {
        User::current()->logout();
        BtWindowController window({});
        window.setCentralWidget(new ViewController(render::quietServices()));
        window.resize(1200, 800);
        window.show();
        settle();
        ok = save(window, folder, QStringLiteral("main-signed-out-") + suffix) && ok;
    }
    {
        signIn();
        BtWindowController window({});
        auto* vc = new ViewController(render::quietServices());
        window.setCentralWidget(vc);
        window.resize(1200, 800);
        window.show();
        settle();
        ok = save(window, folder, QStringLiteral("main-signed-in-") + suffix) && ok;
        focusByKeyboard(window, vc->languageBox);
        ok = save(window, folder, QStringLiteral("main-focus-language-") + suffix) && ok;
        focusByKeyboard(window, vc->avatarButton);
        ok = save(window, folder, QStringLiteral("main-focus-account-") + suffix) && ok;
        focusByKeyboard(window, vc->sidebar()->rowView(0));
        ok = save(window, folder, QStringLiteral("main-focus-sidebar-") + suffix) && ok;
        window.setAttribute(Qt::WA_KeyboardFocusChange, false);
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();

        vc->messageBox->timings = {std::chrono::milliseconds(1), std::chrono::hours(1),
                                   std::chrono::milliseconds(1)};
        vc->showMessageBox();
        settle();
        ok = save(window, folder, QStringLiteral("main-message-box-") + suffix) && ok;
        // Long messages go over lines within the strip before the language box, at the window's first
        // size and at its smallest.
        vc->showMessage(
            QCoreApplication::translate("calmora::ShareViewController", "The image could not be saved to %1.")
                .arg(QStringLiteral("/home/alex/Pictures/Calmora cards/2026/December/"
                                    "streak-card-2026-12-15-09-41-07.png")));
        settle();
        ok = save(window, folder, QStringLiteral("main-message-path-") + suffix) && ok;
        window.resize(1, 1); // the smallest the window allows
        vc->showMessage(longSessionMessage(language));
        settle();
        ok = save(window, folder, QStringLiteral("main-message-long-smallest-") + suffix) && ok;
        window.resize(1200, 800);
        settle();
        ok = save(window, folder, QStringLiteral("main-message-long-") + suffix) && ok;
        vc->messageBox->hideNow();

        vc->showAccountMenu();
        settle();
        if (auto* menu = vc->findChild<QMenu*>(QStringLiteral("accountMenu")))
            ok = save(*menu, folder, QStringLiteral("account-menu-") + suffix) && ok;
        vc->showLanguageMenu(vc->languageBox);
        settle();
        if (auto* menu = vc->findChild<QMenu*>(QStringLiteral("languageMenu")))
            ok = save(*menu, folder, QStringLiteral("language-menu-") + suffix) && ok;

        // The alert speaks the language chosen, which is the other one: choosing the language in
        // effect asks nothing.
        const InterfaceLanguage other = language == InterfaceLanguage::english
                                            ? InterfaceLanguage::simplifiedChinese
                                            : InterfaceLanguage::english;
        vc->selectLanguage(other);
        settle();
        if (auto* alert = window.findChild<QMessageBox*>())
            ok = save(*alert, folder,
                      QStringLiteral("language-alert-") + (other == InterfaceLanguage::english
                                                               ? QStringLiteral("en")
                                                               : QStringLiteral("zh"))) &&
                 ok;
        User::current()->logout();
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: calmora-render-shell OUTPUT_FOLDER [SCALE]" << std::endl;
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::string scale = argc == 3 ? argv[2] : "1";
    if (scale != "1" && scale != "2") {
        std::cerr << "calmora-render-shell: SCALE is 1 or 2" << std::endl;
        return 2;
    }
    if (scale == "2")
        fileSuffix = QStringLiteral("@2x");
    std::filesystem::create_directories(folder.toStdString());

    // Settings, the base folder and sockets go to a home of our own, never the person's; the screen is
    // desktop-sized and of the chosen density, so that dialogs lay out as they would on one.
    const render::RenderHome home;
    const std::string screens = home.path().toStdString() + "/screens.json";
    std::ofstream(screens)
        << R"({"screens": [{"name": "render", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
        << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": )" << scale << "}]}";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);

    QApplication::setOrganizationName(QStringLiteral("Calmora"));
    QApplication::setApplicationName(QStringLiteral("Calmora"));
    QApplication application(argc, argv);
    applyAppStyle();
    QApplication::setFont(interfaceFont());

    bool ok = renderLanguage(InterfaceLanguage::english, folder);
    ok = renderLanguage(InterfaceLanguage::simplifiedChinese, folder) && ok;
    return ok ? 0 : 1;
}
