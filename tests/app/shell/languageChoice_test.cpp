/*
 * Feeds lists of preferred languages to the two readers of them and expects their answers to
 * agree: startLocale with translationLanguage picks the texts, languageFromPreferred picks the
 * indicator. The first entry decides, so "en-GB" before "zh-Hans" gives English, and a list
 * without either language, or an empty one, also ends in English.
 */
#include "app/shell/LanguageChoice.h"
#include "app/style/Translations.h"

#include <gtest/gtest.h>

using namespace calmora;

namespace {

// A Chinese desktop starts in Chinese whatever its region or script, and the indicator says so.
TEST(LanguageChoiceTest, TheIndicatorShowsTheLanguageOfTheTranslations)
{
    struct Case {
        QStringList preferred;
        QString translations;
        InterfaceLanguage indicator;
    };
    const std::vector<Case> cases{
        {{"zh-CN", "en-US"}, "zh_CN", InterfaceLanguage::simplifiedChinese},
        {{"zh"}, "zh_CN", InterfaceLanguage::simplifiedChinese},
        {{"zh-Hans-CN"}, "zh_CN", InterfaceLanguage::simplifiedChinese},
        {{"zh-Hans", "en-US"}, "zh_CN", InterfaceLanguage::simplifiedChinese},
        {{"en-GB", "zh-Hans"}, "en", InterfaceLanguage::english},
        {{"de-DE"}, "en", InterfaceLanguage::english},
        {{}, "en", InterfaceLanguage::english},
    };
    for (const auto& example : cases) {
        // The joined list tells which case failed, as the cases have no names.
        SCOPED_TRACE(example.preferred.join(',').toStdString());
        EXPECT_EQ(translationLanguage(startLocale(example.preferred)), example.translations);
        EXPECT_EQ(languageFromPreferred(example.preferred), example.indicator);
    }
}

} // namespace
