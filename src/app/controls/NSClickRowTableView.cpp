#include "app/controls/NSClickRowTableView.h"

#include "app/controls/ActivationKey.h"
#include "app/controls/RowListAccessible.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace calmora {

NSClickRowTableView::NSClickRowTableView(QWidget* parent) : QTableView(parent)
{
    readAsRowList(this);
}

void NSClickRowTableView::mousePressEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    QTableView::mousePressEvent(event);
    report(row);
}

void NSClickRowTableView::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(*event)) {
        report(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Qt starts the keyboard on the first row, but on none at all when that row cannot be current (a
// heading): then the arrow keys cannot start either. The keyboard starts on the first row it can be on.
void NSClickRowTableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    if (currentIndex().isValid() || event->reason() == Qt::MouseFocusReason || !model() || !selectionModel())
        return;
    for (int row = 0; row < model()->rowCount(rootIndex()); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (!isRowHidden(row) && (model()->flags(index) & Qt::ItemIsEnabled)) {
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            return;
        }
    }
}

// The table's own report names the current cell as a table counts its children, header cells included;
// the list's child is the row.
void NSClickRowTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void NSClickRowTableView::report(int row)
{
    if (row == -1)
        return;
    if (NSClickRowTableViewDelegate* delegate = m_delegate.get())
        delegate->clickRow(row);
}

} // namespace calmora
