#include "app/controls/NSClickableBox.h"

#include <QMouseEvent>

namespace calmora {

NSClickableBox::NSClickableBox(QWidget* parent) : QFrame(parent) {}

void NSClickableBox::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (!rect().contains(event->position().toPoint()))
        return;
    if (NSClickableBoxDelegate* delegate = m_delegate.get())
        delegate->boxClicked(this);
}

} // namespace calmora
