#pragma once

#include "values/WebsiteCategory.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace calmora {

// The kind of a row of the Websites tab.
enum class RowType { UI, Custom, Category, Website };

// One row of the Websites tab. Rows keep only indexes, never the entries or their buttons, so a
// rebuild always follows the current lists.
struct WebsiteRow {
    RowType type = RowType::UI;
    std::string name;     // a fixed row's identifier ("WebsiteInput", "SeparatorCell", ...); empty otherwise
    std::int64_t row = 0; // the row's number within its kind, from 0
    double rowHeight = 0; // points

    bool operator==(const WebsiteRow&) const = default;
};

// How many entries a row of each kind holds.
inline constexpr std::size_t kCustomPerRow = 3;
inline constexpr std::size_t kEntriesPerRow = 4;

// The Websites tab's rows for C own domains, K catalogue categories and W single websites (below the
// page's name and tab rows): the domain input, the domains three to a row, a separator, the title, the
// categories four to a row, a spacer, the websites four to a row.
std::vector<WebsiteRow> buildWebsiteRows(std::size_t customCount, std::size_t categoryCount,
                                         std::size_t websiteCount);

// The title of a website button: the Chinese name when the interface is in Simplified Chinese and the
// entry has one, else its name.
QString websiteTitle(const WebsiteCategory& entry, bool simplifiedChinese);

// Whether the interface shows its Simplified Chinese texts: the program's own language choice (the
// translations it installed), not the system's locale.
bool interfaceIsSimplifiedChinese();

} // namespace calmora
