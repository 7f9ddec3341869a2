/*
 * Finds the main window's interface by climbing from a page, itself included, through its parents
 * to the nearest widget that implements it.
 */
#include "screens/common/MainWindowHost.h"

#include <QWidget>

namespace calmora {

MainWindowHost* mainWindowHost(const QWidget* page)
{
    for (const QWidget* widget = page; widget; widget = widget->parentWidget()) {
        if (auto* host = dynamic_cast<MainWindowHost*>(const_cast<QWidget*>(widget)))
            return host;
    }
    return nullptr;
}

} // namespace calmora
