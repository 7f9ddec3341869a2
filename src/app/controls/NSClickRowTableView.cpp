#include "app/controls/NSClickRowTableView.h"

#include <QMouseEvent>

namespace calmora {

NSClickRowTableView::NSClickRowTableView(QWidget* parent) : QTableView(parent) {}

void NSClickRowTableView::mousePressEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    QTableView::mousePressEvent(event);
    if (row == -1)
        return;
    if (NSClickRowTableViewDelegate* delegate = m_delegate.get())
        delegate->clickRow(row);
}

} // namespace calmora
