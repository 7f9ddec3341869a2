/*
 * Reports a press to the delegate from three sources that all end in report(): the mouse, the
 * activation keys and the press action of assistive technology, which comes in through click().
 * The accessible interface is supplied by a factory that the first box installs.
 */
#include "app/controls/NSClickableBox.h"

#include "app/controls/ActivationKey.h"
#include "app/style/FocusMark.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>

namespace calmora {

namespace {

// A box is pressed, not looked at: a button to assistive technology, with the press action a click has.
class ClickableBoxAccessible final : public QAccessibleWidget {
public:
    explicit ClickableBoxAccessible(NSClickableBox* box) : QAccessibleWidget(box, QAccessible::Button) {}

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            static_cast<NSClickableBox*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* clickableBoxAccessible(const QString& className, QObject* object)
{
    auto* box = qobject_cast<NSClickableBox*>(object);
    // Qt asks the factories once for each class name, from the most derived class upwards.
    // Answering only to this name lets a factory for a subclass go first, while a subclass without
    // one still gets this interface.
    if (!box || className != QLatin1String(NSClickableBox::staticMetaObject.className()))
        return nullptr;
    return new ClickableBoxAccessible(box);
}

} // namespace

NSClickableBox::NSClickableBox(QWidget* parent) : QFrame(parent)
{
    // One factory serves every box, so it is installed once per process.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(clickableBoxAccessible); });
    setFocusPolicy(Qt::StrongFocus);
}

void NSClickableBox::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    // The press itself counts; the release plays no part.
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
    // Drawn after the frame, so that the mark lies on top.
    drawFocusMark(this, painter, rect());
}

void NSClickableBox::report()
{
    if (NSClickableBoxDelegate* delegate = m_delegate.get())
        delegate->boxClicked(this);
}

} // namespace calmora
