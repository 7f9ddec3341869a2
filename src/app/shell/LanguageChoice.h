#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace calmora {

// The two interface languages and what choosing one writes, sends and says. The alert is always in
// the language chosen, whatever the current interface language.
struct LanguageOption {
    QString menuTitle;              // "EN", "ZH"
    QString flagImage;              // image resource of the flag
    QString code;                   // shown beside the flag
    QStringList preferredLanguages; // saved as the preferred languages, the chosen one first
    std::string helperLanguage;     // the helper's "language" setting
    QString alertText;
    QString restartTitle;
    QString laterTitle;
};

enum class InterfaceLanguage { english, simplifiedChinese };

const LanguageOption& languageOption(InterfaceLanguage language);

// The language of the interface started with these preferred languages: Simplified Chinese when the
// first one is a Chinese one (whose texts the interface loads, startLocale), English otherwise.
InterfaceLanguage languageFromPreferred(const QStringList& preferred);
// The language whose texts the interface loads for a locale.
InterfaceLanguage languageOfLocale(const QLocale& locale);

// The language the running interface shows its texts in, which the indicator shows. A choice made
// since the start is saved for the next one and changes nothing here until then.
InterfaceLanguage languageInEffect();

// The locale whose translations the interface loads for a language.
QLocale interfaceLocale(InterfaceLanguage language);
// The locale whose translations the interface loads at start: that of the first preferred language, so
// every Chinese one ("zh", "zh-CN", "zh-Hans") gets the Chinese texts; English when there is none.
QLocale startLocale(const QStringList& preferred);

// The program started anew: its own executable and nothing else (no shell, so any path works).
std::vector<std::string> relaunchArguments(const std::filesystem::path& executable);

} // namespace calmora
