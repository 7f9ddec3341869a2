#include "app/shell/LanguageChoice.h"
#include "app/style/Translations.h"

#include <gtest/gtest.h>

using namespace calmora;

namespace {

// A Chinese desktop starts in Chinese whatever its region or script; the indicator keeps its exact rule.
TEST(LanguageChoiceTest, TranslationsFollowTheLanguageTheIndicatorOnlyZhHans)
{
    struct Case {
        QStringList preferred;
        QString translations;
        InterfaceLanguage indicator;
    };
    const std::vector<Case> cases{
        {{"zh-CN", "en-US"}, "zh_CN", InterfaceLanguage::english},
        {{"zh"}, "zh_CN", InterfaceLanguage::english},
        {{"zh-Hans-CN"}, "zh_CN", InterfaceLanguage::english},
        {{"zh-Hans", "en-US"}, "zh_CN", InterfaceLanguage::simplifiedChinese},
        {{"en-GB", "zh-Hans"}, "en", InterfaceLanguage::english},
        {{"de-DE"}, "en", InterfaceLanguage::english},
        {{}, "en", InterfaceLanguage::english},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.preferred.join(',').toStdString());
        EXPECT_EQ(translationLanguage(startLocale(example.preferred)), example.translations);
        EXPECT_EQ(languageFromPreferred(example.preferred), example.indicator);
    }
}

} // namespace
