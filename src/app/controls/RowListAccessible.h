#pragma once

#include <qnamespace.h>

class QAbstractItemView;

namespace calmora {

// A row whose item holds true under this role is the heading of the rows after it: read as a heading,
// never as a row to act on. Give its item no flags, so the keyboard passes over it too.
inline constexpr int kHeadingRowRole = Qt::UserRole + 0x4C48;

// Makes assistive technology read a one-column table as a list of its rows, each read by its name (its
// accessible text, else its display text): no table, no header cells. Qt lists a table's header cells
// to assistive technology even while they are hidden, as a column header "1" and a row header per row.
// Call it once the view exists, before anything asks for its interface.
void readAsRowList(QAbstractItemView* view);

} // namespace calmora
