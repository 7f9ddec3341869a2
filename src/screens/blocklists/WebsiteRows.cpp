/*
 * Lays out the Websites tab as a flat list of rows and picks the language of its titles. Only
 * counts go in, so the layout depends on no entry's content.
 */
#include "screens/blocklists/WebsiteRows.h"

#include "app/style/Translations.h"

namespace calmora {

namespace {

void appendUi(std::vector<WebsiteRow>& rows, const char* name, double height)
{
    rows.push_back({RowType::UI, name, 0, height});
}

void appendRows(std::vector<WebsiteRow>& rows, RowType type, std::size_t entries, std::size_t perRow)
{
    // Rounds up, so a last row may be partly filled: 7 entries at 3 per row give (7 + 2) / 3 = 3
    // rows, and no entries give none.
    const std::size_t count = (entries + perRow - 1) / perRow;
    for (std::size_t row = 0; row < count; ++row)
        rows.push_back({type, std::string(), static_cast<std::int64_t>(row), 40});
}

} // namespace

std::vector<WebsiteRow> buildWebsiteRows(std::size_t customCount, std::size_t categoryCount,
                                         std::size_t websiteCount)
{
    // The four fixed rows are there even when every list is empty. With 4 domains, 5 categories
    // and 9 websites the result has 4 + 2 + 2 + 3 = 11 rows.
    std::vector<WebsiteRow> rows;
    appendUi(rows, "WebsiteInput", 108);
    appendRows(rows, RowType::Custom, customCount, kCustomPerRow);
    appendUi(rows, "SeparatorCell", 16);
    appendUi(rows, "WebsiteTitleCell", 66);
    appendRows(rows, RowType::Category, categoryCount, kEntriesPerRow);
    appendUi(rows, "BlankCell", 11);
    appendRows(rows, RowType::Website, websiteCount, kEntriesPerRow);
    return rows;
}

QString websiteTitle(const WebsiteCategory& entry, bool simplifiedChinese)
{
    if (simplifiedChinese && entry.zhcn)
        return QString::fromStdString(*entry.zhcn);
    return QString::fromStdString(entry.name);
}

bool interfaceIsSimplifiedChinese()
{
    return translationLanguage(interfaceLanguageLocale()) == QStringLiteral("zh_CN");
}

} // namespace calmora
