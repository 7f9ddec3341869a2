#include "app/controls/NSClickableBox.h"

#include "app/controls/ActivationKey.h"
#include "app/style/FocusMark.h"

#include <QMouseEvent>
#include <QPainter>

namespace calmora {

NSClickableBox::NSClickableBox(QWidget* parent) : QFrame(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void NSClickableBox::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (rect().contains(event->position().toPoint()))
        report();
}

void NSClickableBox::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(*event)) {
        report();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void NSClickableBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    drawFocusMark(this, painter, rect());
}

void NSClickableBox::report()
{
    if (NSClickableBoxDelegate* delegate = m_delegate.get())
        delegate->boxClicked(this);
}

} // namespace calmora
