#include "app/shell/AvatarPopover.h"

#include "app/navigation/NSNavigationController.h"
#include "app/style/Palette.h"
#include "app/style/ViewLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace calmora {

AvatarPopover::AvatarPopover(QWidget* owner, std::unique_ptr<NSNavigationController> chooser)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_mainWindow(owner->window()),
      m_chooser(chooser.release())
{
    setObjectName(QStringLiteral("avatarPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(tr("Change Avatar"));
    setFixedSize(kSize);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::cardBackground());
    setPalette(colours);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chooser->setParent(this);
    layout->addWidget(m_chooser);
    m_chooser->loadViewIfNeeded();
    qApp->installEventFilter(this);
}

AvatarPopover::~AvatarPopover()
{
    qApp->removeEventFilter(this);
}

// A press in the main window outside the popover closes it, and so does Escape in the popover; presses in
// the popover or in a dialog it opened belong to other windows and do not.
bool AvatarPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    const bool pressInMainWindow =
        event->type() == QEvent::MouseButtonPress && m_mainWindow && window == m_mainWindow;
    const bool escape = event->type() == QEvent::KeyPress && window == this &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (pressInMainWindow || escape)
        close();
    return false;
}

} // namespace calmora
