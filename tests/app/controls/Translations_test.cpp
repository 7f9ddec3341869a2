#include "app/style/Translations.h"

#include "support/qt/QtTestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace calmora {
namespace {

QString paste()
{
    return QCoreApplication::translate("calmora::SecureTextView", "Paste");
}

TEST(Translations, ChineseIsLoadedFromTheLibrariesAndEnglishKeepsTheKeys)
{
    EXPECT_EQ(translationLanguage(QLocale(QLocale::Chinese, QLocale::China)), QStringLiteral("zh_CN"));
    EXPECT_EQ(translationLanguage(QLocale(QLocale::German)), QStringLiteral("en"));

    EXPECT_GT(installTranslations(QLocale(QLocale::Chinese, QLocale::China)), 0);
    EXPECT_EQ(paste(), QStringLiteral("粘贴"));
    EXPECT_EQ(interfaceLanguageLocale().language(), QLocale::Chinese);

    installTranslations(QLocale(QLocale::English)); // replaces the Chinese ones
    EXPECT_EQ(paste(), QStringLiteral("Paste"));
    EXPECT_EQ(interfaceLanguageLocale().language(), QLocale::English);
}

} // namespace
} // namespace calmora
