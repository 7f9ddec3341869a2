#pragma once

#include "values/Blocklist.h"
#include "values/BlocklistDisplayInfo.h"

#include <QString>

#include <optional>

namespace calmora {

// The rows of the blocklist list, for n listed blocklists: one row per blocklist, the exception section's
// header and the exception list's row. (The page's own header, with its button, stands above the list.)
enum class BlocklistListCell { blockItem, exceptionHeader, exceptionItem, none };

class BlocklistListRows {
public:
    explicit BlocklistListRows(int listed) : m_listed(listed) {}

    int rowCount() const { return m_listed + 2; }
    BlocklistListCell cellAt(int row) const;
    // 74, 73 and 74 by kind; 74 for any later row.
    int rowHeight(int row) const;
    // The index into the listed blocklists of a blocklist row.
    std::optional<int> listedIndex(int row) const;

private:
    int m_listed;
};

// The counts of a blocklist row taken from an expanded blocklist.
BlocklistDisplayInfo withCountsOf(BlocklistDisplayInfo row, const Blocklist& expanded);

// "12 apps 9 sites", "1 app 1 site": both counts, each in its language's plural form.
QString blocklistSummaryText(const BlocklistDisplayInfo& row);

} // namespace calmora
