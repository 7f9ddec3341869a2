#pragma once

#include <QLocale>
#include <QString>

namespace calmora {

// The program's own translation files are compiled into its Qt libraries as :/i18n/LIBRARY_LANGUAGE.qm.
// Texts are keyed by their English wording; the English files only give words for the few keys that are
// identifiers ("AbbrSu", ...).

// The language suffix of the translation files for a locale: "zh_CN" for Chinese, "en" for anything else.
QString translationLanguage(const QLocale& locale);

// Installs on the running application the program's translations for the locale (and Qt's own, where the
// system has them), replacing the ones an earlier call installed, and lets the lower layers' texts
// (CoreTexts.h) follow them. Returns how many files were loaded.
int installTranslations(const QLocale& locale);

// The locale of the interface's language: the one installTranslations was last called with, English
// before any call. Texts chosen in code by language (catalogue names with a Chinese title) follow it,
// so they match the rest of the interface whatever the system's locale.
QLocale interfaceLanguageLocale();

} // namespace calmora
