#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace calmora {

// The dialogs and the desktop services a page opens. Every dialog is window-modal and opened with
// open(), never exec(): the call returns at once and the answer arrives later, so nothing waits on a
// person. Tests put in a fake that answers at once and records what was asked.
class PageDialogs {
public:
    using PathChosen = std::function<void(const QString& path)>;

    virtual ~PageDialogs() = default;

    // Asks for an existing file; `chosen` runs with its path, or not at all when the person cancels.
    virtual void openFile(QWidget* parent, const QString& title, const QStringList& nameFilters,
                          PathChosen chosen) = 0;
    // Asks where to save; `chosen` runs with the path, or not at all when the person cancels. A name typed
    // without a type gets the type of `suggestedPath`.
    virtual void saveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                          const QStringList& nameFilters, PathChosen chosen) = 0;
    // An information alert with one button; `closed` runs when it is dismissed (may be empty).
    virtual void information(QWidget* parent, const QString& text, const QString& informativeText,
                             std::function<void()> closed = {}) = 0;
    // Opens an address in the desktop's default handler; false when none took it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The dialogs of the running program: Qt's own, opened with open().
std::shared_ptr<PageDialogs> makeQtPageDialogs();

// The program's page dialogs (Qt's own until a test replaces them). GUI thread only.
PageDialogs& pageDialogs();
// Replaces the program's page dialogs; null puts Qt's own back at the next use.
void setPageDialogs(std::shared_ptr<PageDialogs> dialogs);

} // namespace calmora
