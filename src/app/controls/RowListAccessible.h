#pragma once

class QAbstractItemView;

namespace calmora {

// Makes assistive technology read a one-column table as a list of its rows, each read by its name (its
// accessible text, else its display text): no table, no header cells. Qt lists a table's header cells
// to assistive technology even while they are hidden, as a column header "1" and a row header per row.
// Call it once the view exists, before anything asks for its interface.
void readAsRowList(QAbstractItemView* view);

} // namespace calmora
