#include "app/style/MainOrFirstWindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

namespace calmora {

namespace {

// Menus, tool tips and the like are top-level widgets too, but not windows a person works in.
bool isApplicationWindow(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

} // namespace

QWidget* mainOrFirstWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* first = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!isApplicationWindow(widget))
            continue;
        if (qobject_cast<QMainWindow*>(widget))
            return widget;
        if (!first)
            first = widget;
    }
    return first;
}

} // namespace calmora
