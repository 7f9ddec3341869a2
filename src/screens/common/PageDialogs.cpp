/*
 * Provides the file, message and link dialogs that pages use, through one shared PageDialogs
 * object that can be replaced. pageDialogs() reads it from a single slot, setPageDialogs() puts
 * another there, and makeQtPageDialogs() builds the Qt one. The dialogs open without blocking:
 * each call returns at once, the outcome comes later through the callback, and the dialog deletes
 * itself on closing.
 */
#include "screens/common/PageDialogs.h"

#include "app/style/TextStyle.h"
#include "platform/SharedInstance.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace calmora {
namespace {

class QtPageDialogs final : public PageDialogs {
public:
    void openFile(QWidget* parent, const QString& title, const QStringList& nameFilters,
                  PathChosen chosen) override
    {
        auto* dialog = new QFileDialog(parent, title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilters(nameFilters);
        // fileSelected comes only when a file is accepted, so cancelling never calls the callback.
        // It is moved into the connection because the dialog outlives this call.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen = std::move(chosen)](const QString& path) { chosen(path); });
        dialog->open();
    }

    void saveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                  const QStringList& nameFilters, PathChosen chosen) override
    {
        auto* dialog = new QFileDialog(parent, title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilters(nameFilters);
        // A name typed without a type gets the proposed one's, before the dialog looks for a file to
        // overwrite.
        dialog->setDefaultSuffix(QFileInfo(suggestedPath).suffix());
        dialog->selectFile(suggestedPath);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen = std::move(chosen)](const QString& path) { chosen(path); });
        dialog->open();
    }

    void information(QWidget* parent, const QString& text, const QString& informativeText,
                     std::function<void()> closed) override
    {
        auto* alert = new QMessageBox(QMessageBox::Information, QString(), text, QMessageBox::Ok, parent);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setInformativeText(informativeText);
        // Comes after both texts are in place.
        setPlainTexts(*alert);
        // The callback is optional, and calling an empty std::function would throw. finished comes
        // however the box is closed, by its button or by Escape.
        if (closed)
            QObject::connect(alert, &QMessageBox::finished, alert,
                             [closed = std::move(closed)] { closed(); });
        alert->open();
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

platform::SharedInstance<PageDialogs>& installedDialogs()
{
    // A local static is built at the first call, so code that runs during start-up can already use
    // the slot.
    static platform::SharedInstance<PageDialogs> slot;
    return slot;
}

} // namespace

std::shared_ptr<PageDialogs> makeQtPageDialogs()
{
    return std::make_shared<QtPageDialogs>();
}

PageDialogs& pageDialogs()
{
    return *installedDialogs().getOrMake(makeQtPageDialogs);
}

void setPageDialogs(std::shared_ptr<PageDialogs> dialogs)
{
    installedDialogs().set(std::move(dialogs));
}

} // namespace calmora
