/*
 * Installs the translators for a locale and remembers that locale for texts chosen in code. Each
 * call stores the locale, removes the translators of the call before and then loads the matching
 * files. The translators are children of the application object under one shared name, which is
 * how a later call finds them, so the application object must exist first.
 */
#include "app/style/Translations.h"

#include "app/style/CoreTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <mutex>

namespace calmora {

namespace {

const char* const kTranslatorName = "calmora-translator";

struct InterfaceLanguage {
    std::mutex mutex;
    QLocale locale{QLocale::English, QLocale::UnitedStates};
};

InterfaceLanguage& interfaceLanguage()
{
    static InterfaceLanguage language;
    return language;
}

void removeInstalledTranslators()
{
    const auto translators =
        QCoreApplication::instance()->findChildren<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly);
    for (QTranslator* translator : translators) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

bool install(const QString& path)
{
    // Until release() the unique_ptr owns the translator, so a failed load deletes it and it also
    // leaves the application's children.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    translator->setObjectName(kTranslatorName);
    if (!translator->load(path))
        return false;
    QCoreApplication::installTranslator(translator.release());
    return true;
}

} // namespace

QString translationLanguage(const QLocale& locale)
{
    return locale.language() == QLocale::Chinese ? QStringLiteral("zh_CN") : QStringLiteral("en");
}

int installTranslations(const QLocale& locale)
{
    {
        auto& language = interfaceLanguage();
        // The lock ends with this block. Changing translators sends language change events, and a
        // handler that calls interfaceLanguageLocale would block for good if this thread still
        // held the mutex.
        const std::lock_guard lock(language.mutex);
        language.locale = locale;
    }
    installCoreTranslator();
    removeInstalledTranslators();
    const QString language = translationLanguage(locale);
    int loaded = 0;
    const QDir own(QStringLiteral(":/i18n"));
    for (const QString& name :
         own.entryList({QStringLiteral("*_") + language + QStringLiteral(".qm")}, QDir::Files))
        loaded += install(own.filePath(name)) ? 1 : 0;
    // Qt's own texts (the context menu of a text field, standard buttons) from the system, when present.
    const QString qtFile = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_") +
                           language + QStringLiteral(".qm");
    // Qt's built-in texts are English already, so no file is needed for "en".
    if (language != QStringLiteral("en") && QFile::exists(qtFile))
        loaded += install(qtFile) ? 1 : 0;
    return loaded;
}

QLocale interfaceLanguageLocale()
{
    auto& language = interfaceLanguage();
    const std::lock_guard lock(language.mutex);
    return language.locale;
}

} // namespace calmora
