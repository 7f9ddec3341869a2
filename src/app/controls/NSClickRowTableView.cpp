#include "app/controls/NSClickRowTableView.h"

#include "app/controls/ActivationKey.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace calmora {

NSClickRowTableView::NSClickRowTableView(QWidget* parent) : QTableView(parent) {}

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

void NSClickRowTableView::report(int row)
{
    if (row == -1)
        return;
    if (NSClickRowTableViewDelegate* delegate = m_delegate.get())
        delegate->clickRow(row);
}

} // namespace calmora
