/*
 * Tells what stands in each row of the blocklist list, and fills in and words the counts a row
 * shows. The kind of a row follows from the number of listed blocklists alone: with 3 listed, rows
 * 0 to 2 are blocklists, row 3 is the exception header and row 4 the exception list.
 */
#include "screens/blocklists/BlocklistListRows.h"

#include "blocklists/BlockedCounts.h"

#include <QCoreApplication>

namespace calmora {

BlocklistListCell BlocklistListRows::cellAt(int row) const
{
    if (row >= 0 && row < m_listed)
        return BlocklistListCell::blockItem;
    if (row == m_listed)
        return BlocklistListCell::exceptionHeader;
    if (row == m_listed + 1)
        return BlocklistListCell::exceptionItem;
    return BlocklistListCell::none;
}

int BlocklistListRows::rowHeight(int row) const
{
    return cellAt(row) == BlocklistListCell::exceptionHeader ? 73 : 74;
}

std::optional<int> BlocklistListRows::listedIndex(int row) const
{
    if (cellAt(row) != BlocklistListCell::blockItem)
        return std::nullopt;
    return row;
}

// The row comes in by value, so the caller's own keeps its counts.
BlocklistDisplayInfo withCountsOf(BlocklistDisplayInfo row, const Blocklist& expanded)
{
    row.numBlockedApps = countBlockedApps(expanded);
    row.numBlockedWebsites = countBlockedWebsites(expanded);
    return row;
}

QString blocklistSummaryText(const BlocklistDisplayInfo& row)
{
    // The count is passed as translate's number argument, which both fills in %n and picks the
    // plural form.
    return QCoreApplication::translate("calmora::BlocklistsViewController", "%n app(s)", nullptr,
                                       row.numBlockedApps) +
           QLatin1Char(' ') +
           QCoreApplication::translate("calmora::BlocklistsViewController", "%n site(s)", nullptr,
                                       row.numBlockedWebsites);
}

} // namespace calmora
