// The language indicator and menu of the main window, and the relaunch that makes a choice take effect.
#include "app/shell/AppAlerts.h"
#include "app/shell/ShellImages.h"
#include "app/shell/UserDefaults.h"
#include "app/shell/ViewController.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace calmora {

void ViewController::updateLanguageIndicator()
{
    const auto& option = languageOption(languageInEffect());
    if (languageCountryFlagView) {
        languageCountryFlagView->setPixmap(roundImage(shellImage(option.flagImage, QSize(24, 24)), 24));
        languageCountryFlagView->setProperty("imageResource", option.flagImage);
    }
    if (languageCodeView)
        languageCodeView->setText(option.code);
}

void ViewController::boxClicked(NSClickableBox* box)
{
    showLanguageMenu(box);
}

void ViewController::showLanguageMenu(QWidget* box)
{
    if (!box)
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("languageMenu"));
    const auto add = [menu, this](InterfaceLanguage language, void (ViewController::*selected)()) {
        const auto& option = languageOption(language);
        auto* entry = menu->addAction(QIcon(roundImage(shellImage(option.flagImage, QSize(24, 24)), 24)),
                                      option.menuTitle, this, selected);
        entry->setObjectName(option.menuTitle);
    };
    add(InterfaceLanguage::english, &ViewController::enSelected);
    add(InterfaceLanguage::simplifiedChinese, &ViewController::zhSelected);
    menu->setAccessibleName(tr("Language"));
    popUpAtFirstEntry(menu, box->mapToGlobal(QPoint(0, box->height())));
}

void ViewController::enSelected()
{
    selectLanguage(InterfaceLanguage::english);
}

void ViewController::zhSelected()
{
    selectLanguage(InterfaceLanguage::simplifiedChinese);
}

void ViewController::selectLanguage(InterfaceLanguage language)
{
    const auto& option = languageOption(language);
    if (language == languageInEffect()) {
        // Nothing to restart for, so nothing is asked. A choice of the other language left for the next
        // start ("Later") is taken back, so the next start keeps this one; otherwise nothing changes, and
        // a person who never chose keeps following the desktop's language.
        if (languageFromPreferred(UserDefaults::preferredLanguages()) != language)
            saveLanguageChoice(option);
        return;
    }
    saveLanguageChoice(option);
    // The indicator keeps showing the language in effect: the choice shows from the next start on.

    auto* host = window();
    if (!host)
        return;
    AlertSpec alert;
    alert.message = option.alertText;
    alert.buttons = {option.restartTitle, option.laterTitle};
    alert.icon = shellImage(QStringLiteral("logo-group"), QSize(64, 64));
    showSheetAlert(*host, alert, [this](int button) {
        // The alert is this controller's child, so the controller is there; the relaunch runs once the
        // alert has closed.
        if (button == 0)
            QMetaObject::invokeMethod(this, &ViewController::relaunch, Qt::QueuedConnection);
    });
}

void ViewController::saveLanguageChoice(const LanguageOption& option)
{
    UserDefaults::setPreferredLanguages(option.preferredLanguages);
    sendToHelper([value = option.helperLanguage](BrisktideHelperProtocol& helper) {
        helper.setConfig({{"language", value}});
    });
}

void ViewController::relaunch()
{
    if (m_services.relaunchProgram)
        m_services.relaunchProgram();
}

} // namespace calmora
