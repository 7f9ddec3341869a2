/*
 * Checks that one language choice reaches the interface, Qt's own menus and buttons, and the texts
 * of the lower layers. The installed translations are shared by the whole application and replaced
 * by the next installTranslations call, so each test installs a language, reads texts, and the
 * fixture puts English back. The last test scans the source tree for looked-up keys, so a new key
 * without a translation entry fails here.
 */
#include "app/style/CoreTexts.h"
#include "app/style/Translations.h"
#include "platform/LocalCalendar.h"
#include "platform/Localization.h"
#include "records/Auth0Error.h"
#include "records/DateTextHelpers.h"
#include "records/SessionSchedule.h"

#include "support/qt/QtTestEnvironment.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace calmora {
namespace {

QString paste()
{
    // Context and source text both have to match an entry. Without a match translate returns the
    // source text, which is "Paste", so this one lookup tells the two languages apart.
    return QCoreApplication::translate("calmora::SecureTextView", "Paste");
}

// Every key the lower layers look up, read from their sources.
std::set<std::string> keysLookedUpBelowTheInterface()
{
    // The base folder is compiled in, so the sources have to be on disk when the test runs.
    const std::filesystem::path sources = std::filesystem::path(CALMORA_TEST_SOURCE_DIR) / "../../../src";
    // The delimiter re is needed because the pattern itself contains a parenthesis followed by a
    // quote, which would end a plain raw string. A match needs a string literal directly inside
    // the call; a key passed in a variable is not seen.
    const std::regex lookup(R"re(localizedText\("([^"]*)"\))re");
    std::set<std::string> keys;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        // Relative to src, so that the filter sees the top folder: app/x.cpp is skipped,
        // records/x.cpp is read.
        const auto relative = entry.path().lexically_relative(sources).string();
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp" || relative.starts_with("app/") ||
            relative.starts_with("screens/"))
            continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        // A named string, because the regex iterators point into it for as long as the loop runs.
        const std::string source = text.str();
        for (std::sregex_iterator match(source.begin(), source.end(), lookup), end; match != end; ++match)
            keys.insert((*match)[1]);
    }
    return keys;
}

class TranslationsTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops halfway does not leave Chinese to
    // the next one.
    void TearDown() override { installTranslations(QLocale(QLocale::English)); }
};

TEST_F(TranslationsTest, ChineseIsLoadedFromTheLibrariesAndEnglishKeepsTheKeys)
{
    EXPECT_EQ(translationLanguage(QLocale(QLocale::Chinese, QLocale::China)), QStringLiteral("zh_CN"));
    // A language without translations falls back to English.
    EXPECT_EQ(translationLanguage(QLocale(QLocale::German)), QStringLiteral("en"));

    EXPECT_GT(installTranslations(QLocale(QLocale::Chinese, QLocale::China)), 0);
    EXPECT_EQ(paste(), QStringLiteral("粘贴"));
    EXPECT_EQ(interfaceLanguageLocale().language(), QLocale::Chinese);

    installTranslations(QLocale(QLocale::English)); // replaces the Chinese ones
    EXPECT_EQ(paste(), QStringLiteral("Paste"));
    EXPECT_EQ(interfaceLanguageLocale().language(), QLocale::English);
}

// The text field's menu and the standard buttons come from the system's Qt translations.
TEST_F(TranslationsTest, QtsOwnTextsComeInChineseToo)
{
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    // Created after the installation, since the menu's titles are translated when the menu is
    // built.
    QLineEdit field(QStringLiteral("x"));
    field.selectAll();
    // createStandardContextMenu hands the menu over to the caller, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles.append(action->text());
    EXPECT_TRUE(titles.join('|').contains(QStringLiteral("复制(&C)"))) << titles.join('|').toStdString();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

TEST_F(TranslationsTest, TextsOfTheLowerLayersFollowTheInterfaceLanguage)
{
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(Auth0Error::invalidInput().errorDescription(), "输入无效");
    EXPECT_EQ(Auth0Error::unexpected("[]").errorDescription(), "意外错误：[]");
    // 7260 seconds: two full hours and one minute.
    EXPECT_EQ(durationText(2 * 3600 + 60), "2 小时 1 分钟");
    // Builds the times from local clock values, so the expected texts hold in whatever time zone
    // the test runs.
    const auto at = [](int hour, int minute) {
        return platform::fromLocalDateTime(
            {.year = 2026, .month = 12, .day = 14, .hour = hour, .minute = minute});
    };
    // Both ends are before noon, so the marker stands once; the next range crosses noon and each
    // end gets its own.
    EXPECT_EQ(SessionSchedule(at(9, 0), at(11, 30), "Work", false).timeRangeText(), "上午9:00 - 11:30");
    EXPECT_EQ(SessionSchedule(at(11, 0), at(13, 5), "Work", false).timeRangeText(), "上午11:00 - 下午1:05");

    installTranslations(QLocale(QLocale::English));
    EXPECT_EQ(Auth0Error::invalidInput().errorDescription(), "Invalid input");
    EXPECT_EQ(durationText(3600 + 120), "1 hour 2 minutes");
    EXPECT_EQ(SessionSchedule(at(11, 0), at(13, 5), "Work", false).timeRangeText(), "11:00 am - 1:05 pm");
    EXPECT_EQ(platform::localizedText("Tommorrow"), "Tomorrow")
        << "the misspelt key is spelt right in English";
}

TEST_F(TranslationsTest, EveryKeyOfTheLowerLayersIsListedAndHasItsChinese)
{
    const auto listed = coreTextKeys();
    const std::set<std::string> known(listed.begin(), listed.end());
    const auto used = keysLookedUpBelowTheInterface();
    // With no keys found the loop below would pass without checking anything.
    ASSERT_FALSE(used.empty());
    for (const auto& key : used)
        EXPECT_TRUE(known.contains(key)) << key << " is looked up but not listed for translation";

    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    // Goes over the whole list, not just the keys found in use. A missing translation comes back
    // as the key itself, so being different from the key is the proof that there is one.
    for (const char* key : listed)
        EXPECT_NE(QCoreApplication::translate("CoreTexts", key), QString::fromUtf8(key)) << key;
}

} // namespace
} // namespace calmora
