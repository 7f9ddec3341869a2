/*
 * Turns an AlertSpec into a message box that opens as a sheet and reports the clicked button by
 * its position in the spec.
 */
#include "app/shell/AppAlerts.h"

#include "app/style/TextStyle.h"

#include <QMessageBox>
#include <QPushButton>

namespace calmora {

void showSheetAlert(QWidget& window, const AlertSpec& alert, std::function<void(int button)> finished)
{
    auto* box = new QMessageBox(&window);
    // Without this, a closed box would linger as a child of the window until the window itself
    // goes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Information);
    if (!alert.icon.isNull())
        box->setIconPixmap(alert.icon);
    box->setText(alert.message);
    box->setInformativeText(alert.informativeText);
    setPlainTexts(*box);
    QList<QAbstractButton*> buttons;
    for (const auto& title : alert.buttons)
        buttons.append(
            box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    // The captured list keeps the order of alert.buttons: for {"Restart", "Later"}, clicking
    // "Later" gives 1, wherever the platform places it.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, finished](QAbstractButton* clicked) {
        if (finished)
            finished(static_cast<int>(buttons.indexOf(clicked)));
    });
    box->open();
}

} // namespace calmora
