#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace calmora {

// An informational alert: a message and its buttons, first button the default.
struct AlertSpec {
    QString message;
    QString informativeText;
    QStringList buttons;
    QPixmap icon;
};

// Shows the alert as a sheet on `window` (window-modal, opened without blocking) and calls `finished`
// with the index of the button that closed it. Returns at once.
void showSheetAlert(QWidget& window, const AlertSpec& alert, std::function<void(int button)> finished);

} // namespace calmora
