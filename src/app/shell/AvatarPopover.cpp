#include "app/shell/AvatarPopover.h"

#include "app/navigation/NSNavigationController.h"
#include "app/style/Palette.h"
#include "app/style/ViewLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace calmora {

AvatarPopover::AvatarPopover(QWidget* mainWindow, std::unique_ptr<NSNavigationController> chooser)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint), m_mainWindow(mainWindow),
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

// A press in the main window outside the popover closes it; presses in the popover or in a dialog it
// opened belong to other windows and do not.
bool AvatarPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && m_mainWindow &&
        static_cast<QWidget*>(watched)->window() == m_mainWindow)
        close();
    return QWidget::eventFilter(watched, event);
}

void AvatarPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace calmora
