// The blocklist pages' rules that need no widget: row lists and counts, summary texts, names, own domains.
#include "screens/blocklists/BlocklistListRows.h"
#include "screens/blocklists/BlocklistNames.h"
#include "screens/blocklists/FullBlocklistRows.h"
#include "screens/blocklists/OwnDomain.h"
#include "screens/blocklists/WebsiteRows.h"

#include "app/style/Translations.h"
#include "support/qt/QtTestEnvironment.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

// Checks the blocklist pages' logic through plain values: counts, names and typed text go in, and
// row numbers, heights, texts or verdicts are compared with fixed expectations. Most tests run a
// table of cases, then examine one layout or a few special inputs in detail. The installed
// translations and the default QLocale are shared by the whole process, so a test that depends on
// the language installs it first, and the one that changes the default locale puts it back.
TEST(BlocklistListRows, HeaderRowsAndExceptionRowAroundTheListedBlocklists)
{
    // With nothing listed, the exception header and exception item still take rows 0 and 1, so the
    // row count is the number of listed blocklists plus two.
    const BlocklistListRows none(0);
    EXPECT_EQ(none.rowCount(), 2);
    EXPECT_EQ(none.cellAt(0), BlocklistListCell::exceptionHeader);
    EXPECT_EQ(none.cellAt(1), BlocklistListCell::exceptionItem);
    EXPECT_EQ((std::vector{none.rowHeight(0), none.rowHeight(1)}), (std::vector{73, 74}));

    // Listed blocklists come first and push the exception rows down: rows 0 and 1 are the two
    // blocklists at 74 each, row 2 is the 73-high header, and row 3 is the exception item.
    const BlocklistListRows two(2);
    EXPECT_EQ(two.rowCount(), 4);
    std::vector<int> heights;
    for (int row = 0; row < 4; ++row)
        heights.push_back(two.rowHeight(row));
    EXPECT_EQ(heights, (std::vector{74, 74, 73, 74}));
    EXPECT_EQ(two.listedIndex(0), 0);
    EXPECT_EQ(two.listedIndex(1), 1);
    // Row 2 is the exception header, so it maps to no listed blocklist. Callers must test the
    // optional before using it as an index, and a negative row such as -1 is answered the same
    // way.
    EXPECT_EQ(two.listedIndex(2), std::nullopt);
    EXPECT_EQ(two.listedIndex(-1), std::nullopt);
    EXPECT_EQ(two.cellAt(3), BlocklistListCell::exceptionItem);
    // Row 4 is one past the end and gives the cell kind none, yet a height request for a missing
    // row still gets the ordinary 74.
    EXPECT_EQ(two.cellAt(4), BlocklistListCell::none);
    EXPECT_EQ(two.rowHeight(9), 74);
}

TEST(BlocklistListRows, CountsOfAnExpandedBlocklistAndTheirSummary)
{
    // The summary text comes from the installed translations, so English has to be in place before
    // the comparison at the end.
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    // Categories of 5 and 7 applications, one category of 4 addresses, 2 websites, 3 own domains.
    Blocklist exceptions("exceptionlist", "Exception List");
    for (int size : {5, 7}) {
        std::vector<AppInfoPtr> apps;
        for (int i = 0; i < size; ++i)
            apps.push_back(std::make_shared<AppInfo>("App" + std::to_string(i), "C", "", true));
        exceptions.blockedAppCategories.push_back(std::make_shared<AppCategory>("C", apps, true));
    }
    exceptions.blockedWebsiteCategories.push_back(std::make_shared<WebsiteCategory>(
        "News", std::nullopt, std::vector<std::string>{"a.example", "b.example", "c.example", "d.example"},
        true));
    // Websites use the same WebsiteCategory type as website categories; the list they sit in
    // decides how they count. Each of these has two addresses but adds one to the total, while the
    // category above adds one for each of its four addresses.
    for (const char* site : {"One", "Two"})
        exceptions.blockedWebsites.push_back(std::make_shared<WebsiteCategory>(
            site, std::nullopt, std::vector<std::string>{"x.example", "y.example"}, true));
    exceptions.customWebsites = {"p.example", "q.example", "r.example"};

    // The row starts with zero counts, so the totals can come only from the blocklist: 5 + 7 = 12
    // applications, and 4 category addresses + 2 websites + 3 own domains = 9 sites. Counting the
    // websites by address would give 11.
    const BlocklistDisplayInfo row =
        withCountsOf(BlocklistDisplayInfo("exceptionlist", "Exception List", "", 0, 0), exceptions);
    EXPECT_EQ(row.numBlockedApps, 12);
    EXPECT_EQ(row.numBlockedWebsites, 9);
    EXPECT_EQ(blocklistSummaryText(row), QStringLiteral("12 apps 9 sites"));
}

TEST(BlocklistListRows, SummariesTakeEachLanguagesPluralForms)
{
    // The two counts choose their forms independently, hence the mixed cases 2 and 1, and 1 and 3.
    // English uses the plural for zero, while Chinese keeps one form throughout.
    struct Case {
        int apps, sites;
        QString english, chinese;
    };
    for (const Case& c : std::vector<Case>{
             {1, 1, QStringLiteral("1 app 1 site"), QStringLiteral("1 个应用 1 个网站")},
             {2, 1, QStringLiteral("2 apps 1 site"), QStringLiteral("2 个应用 1 个网站")},
             {1, 3, QStringLiteral("1 app 3 sites"), QStringLiteral("1 个应用 3 个网站")},
             {0, 0, QStringLiteral("0 apps 0 sites"), QStringLiteral("0 个应用 0 个网站")},
         }) {
        const BlocklistDisplayInfo row("u", "n", "", c.apps, c.sites);
        // Switching language twice per case shows that the text is looked up at each call and not
        // kept from an earlier one. English is installed last, so it is what remains after the
        // test.
        installTranslations(QLocale(QLocale::Chinese, QLocale::China));
        EXPECT_EQ(blocklistSummaryText(row), c.chinese);
        installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(blocklistSummaryText(row), c.english);
    }
}

TEST(WebsiteRows, RowsForDomainsCategoriesAndWebsites)
{
    // Own domains fill rows of three, categories and websites rows of four, and a partly filled
    // row counts as a whole one. Four entries of each kind therefore need 2, 1 and 1 rows, and ten
    // categories need 3.
    struct Case {
        std::size_t custom, categories, websites;
        int customRows, categoryRows, websiteRows;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0, 0, 0},
                                           {1, 1, 1, 1, 1, 1},
                                           {3, 3, 3, 1, 1, 1},
                                           {4, 4, 4, 2, 1, 1},
                                           {5, 5, 5, 2, 2, 2},
                                           {0, 10, 0, 0, 3, 0}}) {
        const auto rows = buildWebsiteRows(c.custom, c.categories, c.websites);
        // Counts by row type, so these cases check how many rows each kind gets, whatever their
        // order. The cast turns the signed result of count_if into the int of the expected values.
        const auto count = [&](RowType type) {
            return static_cast<int>(
                std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.type == type; }));
        };
        SCOPED_TRACE(testing::Message() << c.custom << " " << c.categories << " " << c.websites);
        EXPECT_EQ(count(RowType::Custom), c.customRows);
        EXPECT_EQ(count(RowType::Category), c.categoryRows);
        EXPECT_EQ(count(RowType::Website), c.websiteRows);
        EXPECT_EQ(count(RowType::UI), 4); // the title row and the spacer stay with empty lists
    }

    // 2 domains, 8 categories, 5 websites: 9 rows, numbered within their kind.
    const auto rows = buildWebsiteRows(2, 8, 5);
    std::vector<double> heights;
    for (const auto& row : rows)
        heights.push_back(row.rowHeight);
    // In order: the 108-high input row, one row for the 2 domains, two fixed rows of 16 and 66,
    // two rows for the 8 categories, a fixed row of 11, and two rows for the 5 websites. The order
    // matters as much as the sizes, since rows are found by position.
    EXPECT_EQ(heights, (std::vector<double>{108, 40, 16, 66, 40, 40, 11, 40, 40}));
    EXPECT_EQ(rows[0], (WebsiteRow{RowType::UI, "WebsiteInput", 0, 108}));
    // The third field restarts at 0 for each kind: row 5 of the list is the second category row
    // and row 8 the second website row, so both carry 1.
    EXPECT_EQ(rows[5], (WebsiteRow{RowType::Category, "", 1, 40}));
    EXPECT_EQ(rows[8], (WebsiteRow{RowType::Website, "", 1, 40}));
}

TEST(WebsiteRows, ChineseTitlesFollowTheInterfaceLanguage)
{
    // The second argument is the optional Chinese title. Without one, the Chinese interface falls
    // back to the plain name, and outside a Chinese interface that name is used even if a Chinese
    // title exists.
    const WebsiteCategory named("Social Networks", "社交网络", {}, false);
    const WebsiteCategory unnamed("Learning", std::nullopt, {}, false);
    EXPECT_EQ(websiteTitle(named, true), QStringLiteral("社交网络"));
    EXPECT_EQ(websiteTitle(unnamed, true), QStringLiteral("Learning"));
    EXPECT_EQ(websiteTitle(named, false), QStringLiteral("Social Networks"));

    // The program's own choice counts, whatever the system's locale says.
    const QLocale system = QLocale();
    // The default locale is set to Chinese while the English texts are installed, so an answer
    // taken from the locale instead of the installed translations would fail the next check.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(interfaceIsSimplifiedChinese());
    installTranslations(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_TRUE(interfaceIsSimplifiedChinese());
    // Any Chinese interface shows the Simplified Chinese texts, and the titles with them.
    installTranslations(QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan));
    EXPECT_TRUE(interfaceIsSimplifiedChinese());
    installTranslations(QLocale(QLocale::German));
    EXPECT_FALSE(interfaceIsSimplifiedChinese());
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    // The default locale belongs to the whole process; leaving Chinese here could change how later
    // tests in the same run behave.
    QLocale::setDefault(system);
}

TEST(FullBlocklistRows, RowsForApplicationsAndAddresses)
{
    // Here applications go four to a row and addresses three to a row, so 4 of each need 1 and 2
    // rows. The 2 added to the row count below is one header for each section, present even when
    // the section is empty.
    struct Case {
        std::size_t apps, sites;
        int appRows, siteRows;
    };
    for (const Case& c :
         std::vector<Case>{{0, 0, 0, 0}, {1, 1, 1, 1}, {3, 3, 1, 1}, {4, 4, 1, 2}, {5, 5, 2, 2}}) {
        const FullBlocklistRows rows(c.apps, c.sites);
        SCOPED_TRACE(testing::Message() << c.apps << " " << c.sites);
        EXPECT_EQ(rows.appRows(), c.appRows);
        EXPECT_EQ(rows.siteRows(), c.siteRows);
        EXPECT_EQ(rows.rowCount(), c.appRows + c.siteRows + 2);
        EXPECT_EQ(rows.rowCount(false), 0); // a hidden box shows nothing
    }

    // 5 applications and 4 addresses.
    const FullBlocklistRows rows(5, 4);
    std::vector<int> heights;
    for (int row = 0; row < rows.rowCount(); ++row)
        heights.push_back(rows.rowHeight(row));
    // Row 0 is the applications header, rows 1 and 2 hold 5 applications, row 3 is the addresses
    // header, and rows 4 and 5 hold 4 addresses. Headers are 60 high, application rows 40 and
    // address rows 32.
    EXPECT_EQ(heights, (std::vector{60, 40, 40, 60, 32, 32}));
    EXPECT_EQ(rows.cellAt(3), FullBlocklistCell::sitesHeader);
    // firstEntry gives the index within the row's own section: row 2 is the second application row
    // and starts at 1 × 4 = 4, row 5 is the second address row and starts at 1 × 3 = 3.
    EXPECT_EQ(rows.firstEntry(2), 4u);
    EXPECT_EQ(rows.firstEntry(5), 3u);

    // No applications, 7 addresses: two headers, then three rows of addresses.
    const FullBlocklistRows sitesOnly(0, 7);
    EXPECT_EQ(sitesOnly.cellAt(1), FullBlocklistCell::sitesHeader);
    EXPECT_EQ(sitesOnly.cellAt(4), FullBlocklistCell::sites);
    EXPECT_EQ(sitesOnly.rowCount(), 5);
}

TEST(FullBlocklistContents, WholeCategoriesMarkedEntriesAndOwnDomains)
{
    const auto app = [](const char* name, bool block) {
        return std::make_shared<AppInfo>(name, "C", "", block);
    };
    // The last argument marks the whole category as blocked, which outweighs the flags of its
    // applications: A is included although its own flag is false.
    const auto whole =
        std::make_shared<AppCategory>("Games", std::vector{app("A", false), app("B", true)}, true);
    // This category is not blocked as a whole, so its applications are judged one by one, and only
    // D gets through.
    const auto partial =
        std::make_shared<AppCategory>("Office", std::vector{app("C", false), app("D", true)}, false);
    const auto site = [](const char* name, std::vector<std::string> urls, bool block) {
        return std::make_shared<WebsiteCategory>(name, std::nullopt, std::move(urls), block);
    };
    Blocklist blocklist("u", "n");
    blocklist.customWebsites = {"own.example"};
    const auto contents = fullBlocklistContents(
        {whole, partial}, {site("Video", {"v1", "v2"}, true), site("News", {"n1"}, false)},
        {site("Reddit", {"reddit.com"}, true)}, &blocklist);
    std::vector<std::string> apps;
    for (const auto& a : contents.apps)
        apps.push_back(a->name);
    EXPECT_EQ(apps, (std::vector<std::string>{"A", "B", "D"}));
    // The order is part of the result: addresses of blocked categories, then of websites, then own
    // domains. News is not blocked, so n1 is absent.
    EXPECT_EQ(contents.websites, (std::vector<std::string>{"v1", "v2", "reddit.com", "own.example"}));
}

TEST(BlocklistNames, ValidNames)
{
    const Blocklist mine("U1", "Deep Work");
    const Blocklist exceptions("exceptionlist", "Exception List");
    // The names already taken, to be compared with the typed one. The name of the exception list
    // is not among them, yet it is refused for an ordinary blocklist and accepted for the
    // exception list itself.
    const std::set<std::string> others{"Study", "Evening"};
    struct Case {
        // No name at all is a separate case from an empty one, and both are refused. The blocklist
        // pointer may be null, in which case there is no current name to compare with.
        std::optional<std::string> name;
        const Blocklist* blocklist;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, &mine, false},
             {"", &mine, false},
             {"Reading", &mine, true},
             {"Exception List", &mine, false},
             {"Exception List", &exceptions, true},
             {"Study", &mine, false},    // another blocklist's name
             {"study", &mine, true},     // names compare exactly
             {"Deep Work", &mine, true}, // its own name
             {"Reading", nullptr, true},
             // Checked as stored: without the blanks around it.
             {"   ", &mine, false},
             {"\u3000", &mine, false}, // the ideographic space of Chinese input
             {" Study ", &mine, false},
             {"Study\u3000", &mine, false},
             {" Exception List", &mine, false},
             {"Deep Work ", &mine, true},
             {" Evening reading ", &mine, true},
         }) {
        SCOPED_TRACE(c.name.value_or("<none>"));
        EXPECT_EQ(isNameValid(c.name, c.blocklist, others), c.valid);
    }
    // A blocklist that already shares its name with another may still be saved under it.
    EXPECT_FALSE(isNameValid("Study", &mine, {"Study"}));
    // The blocklist's own name is accepted even though the set contains it; without that
    // exception, it could not be saved again without renaming it.
    const Blocklist sharing("U2", "Study");
    EXPECT_TRUE(isNameValid("Study", &sharing, {"Study"}));
    // A name stored with its blanks, before names were trimmed, still counts as taken.
    EXPECT_FALSE(isNameValid("键盘", &mine, {"键盘 "}));
    // The stored name differs from the typed one only by its trailing blank, so a blocklist saved
    // with blanks can take the trimmed form.
    const Blocklist stored("U3", "键盘 ");
    EXPECT_TRUE(isNameValid("键盘", &stored, {"Study"}));
}

TEST(BlocklistNames, FixedNames)
{
    // Only B-STUDY is passed in as built in. The other four identifiers are fixed without being in
    // the list, and U1, which is in neither group, can be renamed.
    const std::vector<std::string> builtin{"B-STUDY"};
    for (const char* uuid : {"exceptionlist", "studymode", "workmode", "morningmode", "B-STUDY"})
        EXPECT_TRUE(isNameFixed(uuid, builtin)) << uuid;
    EXPECT_FALSE(isNameFixed("U1", builtin));
}

TEST(OwnDomain, OnlyHostNamesAreStored)
{
    // A refused input gives an empty stored domain along with its problem. An accepted one is
    // stored in cleaned form: outer blanks and one final dot removed, and non-ASCII names
    // converted to their xn-- form.
    struct Case {
        QString typed;
        std::string stored;
        DomainProblem problem;
    };
    // Three labels of 63, one of 61 and three dots make 63 × 3 + 61 + 3 = 253, the longest
    // accepted name. Adding one letter makes the last label 62, still within the 63 allowed for a
    // label, so only the total length can cause the refusal.
    const QString long253 = QString(63, QLatin1Char('a')) + QLatin1Char('.') + QString(63, QLatin1Char('b')) +
                            QLatin1Char('.') + QString(63, QLatin1Char('c')) + QLatin1Char('.') +
                            QString(61, QLatin1Char('d'));
    ASSERT_EQ(long253.size(), 253);
    for (const Case& c : std::vector<Case>{
             {QStringLiteral("example.com"), "example.com", DomainProblem::none},
             {QStringLiteral(" \t example.com \n"), "example.com", DomainProblem::none},
             {QStringLiteral("Example.COM"), "Example.COM", DomainProblem::none}, // case kept
             {QStringLiteral("example.com."), "example.com", DomainProblem::none},
             {QStringLiteral("*.example.com"), "*.example.com", DomainProblem::none},
             {QStringLiteral("my-site.example"), "my-site.example", DomainProblem::none},
             {QStringLiteral("bücher.de"), "xn--bcher-kva.de", DomainProblem::none},
             {QStringLiteral("例子。中国"), "xn--fsqu00a.xn--fiqs8s", DomainProblem::none},
             {long253, long253.toStdString(), DomainProblem::none},
             {long253 + QLatin1Char('e'), "", DomainProblem::tooLong},
             {QStringLiteral(""), "", DomainProblem::empty},
             {QStringLiteral("   \n"), "", DomainProblem::empty},
             {QStringLiteral("localhost"), "", DomainProblem::noDot},
             {QStringLiteral("*.com"), "", DomainProblem::noDot},
             {QStringLiteral("\"example.com\""), "", DomainProblem::invalidCharacters},
             {QStringLiteral("exa mple.com"), "", DomainProblem::invalidCharacters},
             {QStringLiteral("example.com:8080"), "", DomainProblem::invalidCharacters},
             {QStringLiteral("*example.com"), "", DomainProblem::invalidCharacters},
             {QStringLiteral("https://example.com"), "", DomainProblem::notOnlyDomain},
             {QStringLiteral("example.com/page"), "", DomainProblem::notOnlyDomain},
             {QStringLiteral("example..com"), "", DomainProblem::emptyLabel},
             {QStringLiteral(".example.com"), "", DomainProblem::emptyLabel},
             {QStringLiteral("example.com.."), "", DomainProblem::emptyLabel},
         }) {
        SCOPED_TRACE(c.typed.toStdString());
        const DomainCheck check = checkOwnDomain(c.typed);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.domain, c.stored);
        // The message is empty exactly when the domain is accepted, so each problem in the table
        // must have a text to show. A new DomainProblem value needs one too.
        EXPECT_EQ(domainProblemText(check.problem).isEmpty(), check.accepted());
    }
}

} // namespace
} // namespace calmora
