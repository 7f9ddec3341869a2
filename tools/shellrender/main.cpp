// Writes the main window's screens to PNG files, in English and in Chinese, to look at them without a
// desktop: calmora-render-shell OUTPUT_FOLDER. Runs on the offscreen platform in a temporary home.
#include "RenderHome.h"
#include "app/shell/AppServices.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/LanguageChoice.h"
#include "app/shell/UserDefaults.h"
#include "app/shell/ViewController.h"
#include "app/style/InterfaceFont.h"
#include "app/style/Translations.h"
#include "records/User.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <filesystem>
#include <iostream>

using namespace calmora;

namespace {

AppServices quietServices()
{
    AppServices services;
    services.print = [](const std::string&) {
    };
    services.sendToHelper = [](const AppServices::HelperRequest&) {
    };
    services.runInBackground = [](std::function<void()>) {
    };
    return services;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

bool save(QWidget& widget, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget.grab().save(path)) {
        std::cerr << "calmora-render-shell: cannot write " << path.toStdString() << std::endl;
        return false;
    }
    std::cout << path.toStdString() << std::endl;
    return true;
}

void signIn()
{
    auto user = User::current();
    user->setUserId("ada");
    user->setToken(std::make_shared<const Auth0Token>("render-token"));
    Auth0UserInfo info("ada");
    info.email = "ada@example.com";
    info.firstName = "Ada";
    info.lastName = "Lovelace";
    info.pictureUpdated = true;
    user->setUserInfo(info);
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
        window.setCentralWidget(new ViewController(quietServices()));
        window.resize(1200, 800);
        window.show();
        settle();
        ok = save(window, folder, QStringLiteral("main-signed-out-") + suffix) && ok;
    }
    {
        signIn();
        BtWindowController window({});
        auto* vc = new ViewController(quietServices());
        window.setCentralWidget(vc);
        window.resize(1200, 800);
        window.show();
        settle();
        ok = save(window, folder, QStringLiteral("main-signed-in-") + suffix) && ok;

        vc->messageBoxTimings = {std::chrono::milliseconds(1), std::chrono::hours(1),
                                 std::chrono::milliseconds(1)};
        vc->showMessageBox();
        settle();
        ok = save(window, folder, QStringLiteral("main-message-box-") + suffix) && ok;

        vc->showAccountMenu();
        settle();
        if (auto* menu = vc->findChild<QMenu*>(QStringLiteral("accountMenu")))
            ok = save(*menu, folder, QStringLiteral("account-menu-") + suffix) && ok;
        vc->showLanguageMenu(vc->languageBox);
        settle();
        if (auto* menu = vc->findChild<QMenu*>(QStringLiteral("languageMenu")))
            ok = save(*menu, folder, QStringLiteral("language-menu-") + suffix) && ok;

        vc->selectLanguage(language);
        settle();
        if (auto* alert = window.findChild<QMessageBox*>())
            ok = save(*alert, folder, QStringLiteral("language-alert-") + suffix) && ok;
        User::current()->logout();
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: calmora-render-shell OUTPUT_FOLDER" << std::endl;
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::filesystem::create_directories(folder.toStdString());

    const render::RenderHome home;

    QApplication::setOrganizationName(QStringLiteral("Calmora"));
    QApplication::setApplicationName(QStringLiteral("Calmora"));
    QApplication application(argc, argv);
    QApplication::setFont(interfaceFont());

    bool ok = renderLanguage(InterfaceLanguage::english, folder);
    ok = renderLanguage(InterfaceLanguage::simplifiedChinese, folder) && ok;
    return ok ? 0 : 1;
}
