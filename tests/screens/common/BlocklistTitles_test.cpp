/*
 * Checks how a blocklist's stored name becomes the title on screen and how a chooser gives the
 * stored name back. Titles follow the translations installed for the whole program, so each test
 * installs its language before asking for a title. The fixture puts US English back afterwards.
 */
#include "screens/common/BlocklistTitles.h"

#include "app/style/Translations.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace calmora {
namespace {

class BlocklistTitles : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so Chinese cannot leak into the tests that follow.
    void TearDown() override { installTranslations(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_F(BlocklistTitles, BuiltinNamesAreShownInTheInterfaceLanguageOthersAsStored)
{
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(blocklistTitle("Social Media"), QStringLiteral("社交媒体"));
    EXPECT_EQ(blocklistTitle("Exception List"), QStringLiteral("例外列表"));
    EXPECT_EQ(blocklistTitle("My evening"), QStringLiteral("My evening"));
    EXPECT_EQ(blocklistTitle(""), QString());
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(blocklistTitle("Social Media"), QStringLiteral("Social Media"));
}

// The start page and the schedule editor choose by stored name while showing titles.
TEST_F(BlocklistTitles, AChooserShowsTitlesAndGivesStoredNames)
{
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    QComboBox chooser;
    setBlocklistChoices(chooser, {QStringLiteral("Deep Work"), QStringLiteral("Mine")});
    EXPECT_EQ(chooser.itemText(0), QStringLiteral("深度工作"));
    // The item reads 深度工作, yet the choice is "Deep Work", so what gets stored does not depend on
    // the interface language.
    EXPECT_EQ(chosenBlocklist(chooser), std::optional<std::string>("Deep Work"));
    chooseBlocklist(chooser, "Mine");
    EXPECT_EQ(chosenBlocklist(chooser), std::optional<std::string>("Mine"));
    chooseBlocklist(chooser, "Gone"); // not offered: the choice stays
    EXPECT_EQ(chosenBlocklist(chooser), std::optional<std::string>("Mine"));
    // With nothing to choose from, the answer is no value at all.
    setBlocklistChoices(chooser, {});
    EXPECT_EQ(chosenBlocklist(chooser), std::nullopt);
}

} // namespace
} // namespace calmora
