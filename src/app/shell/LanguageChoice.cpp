/*
 * Maps preferred languages and locales to one of two interface languages, English or Simplified
 * Chinese, and each of these to its codes, restart texts and locale. English is the fallback.
 */
#include "app/shell/LanguageChoice.h"

#include "app/style/Translations.h"

namespace calmora {

// Both tables are function statics, so the returned reference stays valid for the rest of the run.
const LanguageOption& languageOption(InterfaceLanguage language)
{
    static const LanguageOption english{
        QStringLiteral("EN"),
        QStringLiteral("en-US"),
        QStringLiteral("EN"),
        {QStringLiteral("en-US"), QStringLiteral("zh-Hans")},
        "en-US",
        QStringLiteral("The language has switched to English, and will be effective on next launch."),
        QStringLiteral("Restart Now"),
        QStringLiteral("Later"),
    };
    static const LanguageOption chinese{
        QStringLiteral("ZH"),
        QStringLiteral("zh-Hans"),
        QStringLiteral("ZH"),
        {QStringLiteral("zh-Hans"), QStringLiteral("en-US")},
        "zh-Hans",
        QStringLiteral("语言已切换为 中文，下次启动应用程序时将生效。"),
        QStringLiteral("现在重启"),
        QStringLiteral("稍后"),
    };
    return language == InterfaceLanguage::simplifiedChinese ? chinese : english;
}

// Only the first entry counts: {"zh-Hans", "en-US"} gives Chinese, {"fr-FR", "zh-Hans"} gives
// English.
InterfaceLanguage languageFromPreferred(const QStringList& preferred)
{
    return languageOfLocale(startLocale(preferred));
}

InterfaceLanguage languageOfLocale(const QLocale& locale)
{
    // Only the language is compared, so a traditional Chinese locale also gets simplifiedChinese.
    return locale.language() == QLocale::Chinese ? InterfaceLanguage::simplifiedChinese
                                                 : InterfaceLanguage::english;
}

InterfaceLanguage languageInEffect()
{
    return languageOfLocale(interfaceLanguageLocale());
}

QLocale interfaceLocale(InterfaceLanguage language)
{
    return language == InterfaceLanguage::simplifiedChinese
               ? QLocale(QLocale::Chinese, QLocale::China)
               : QLocale(QLocale::English, QLocale::UnitedStates);
}

QLocale startLocale(const QStringList& preferred)
{
    // front() needs a non-empty list; an empty one means US English.
    return preferred.isEmpty() ? interfaceLocale(InterfaceLanguage::english) : QLocale(preferred.front());
}

std::vector<std::string> relaunchArguments(const std::filesystem::path& executable)
{
    // Just the program itself: the arguments of the present run are not carried over.
    return {executable.string()};
}

} // namespace calmora
