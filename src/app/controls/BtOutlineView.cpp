/*
 * Turns mouse presses and activation keys on a tree into row numbers, counted by walking up the
 * shown rows, and passes them to the delegate.
 */
#include "app/controls/BtOutlineView.h"

#include "app/controls/ActivationKey.h"

#include <QMouseEvent>

namespace calmora {

BtOutlineView::BtOutlineView(QWidget* parent) : QTreeView(parent) {}

int BtOutlineView::rowAt(const QPoint& point) const
{
    return visibleRow(indexAt(point));
}

int BtOutlineView::visibleRow(QModelIndex index) const
{
    if (!index.isValid())
        return -1;
    int row = 0;
    // Each step to the index above adds one, so the top row gives 0 and the third shown row 2.
    while ((index = indexAbove(index)).isValid())
        ++row;
    return row;
}

void BtOutlineView::mousePressEvent(QMouseEvent* event)
{
    // Handling the press can expand or collapse an item, which would shift the rows under the
    // pointer.
    const int row = rowAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    report(row);
}

void BtOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(*event)) {
        report(visibleRow(currentIndex()));
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void BtOutlineView::report(int row)
{
    if (row == -1)
        return;
    if (BtOutlineViewDelegate* delegate = m_delegate.get())
        delegate->clickRow(this, row);
}

void BtOutlineView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

} // namespace calmora
