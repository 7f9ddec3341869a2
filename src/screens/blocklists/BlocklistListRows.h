#pragma once

#include "values/Blocklist.h"
#include "values/BlocklistDisplayInfo.h"

#include <QString>

#include <optional>

namespace calmora {

// The rows of the blocklist list, for n listed blocklists: the section header, one row per blocklist,
// the exception section's header and the exception list's row.
enum class BlocklistListCell { blockHeader, blockItem, exceptionHeader, exceptionItem, none };

class BlocklistListRows {
public:
    explicit BlocklistListRows(int listed) : m_listed(listed) {}

    int rowCount() const { return m_listed + 3; }
    BlocklistListCell cellAt(int row) const;
    // 150, 74, 73 and 74 by kind; 74 for any later row.
    int rowHeight(int row) const;
    // The index into the listed blocklists of a blocklist row.
    std::optional<int> listedIndex(int row) const;

private:
    int m_listed;
};

// The counts of a blocklist row taken from an expanded blocklist.
BlocklistDisplayInfo withCountsOf(BlocklistDisplayInfo row, const Blocklist& expanded);

// "12 apps 9 sites": both counts, with the words translated and no singular form.
QString blocklistSummaryText(const BlocklistDisplayInfo& row);

} // namespace calmora
