#include "app/controls/NSClickRowTableView.h"

#include "app/controls/ActivationKey.h"
#include "app/controls/RowListAccessible.h"

#include <QAccessible>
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
