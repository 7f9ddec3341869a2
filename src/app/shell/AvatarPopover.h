#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace calmora {

class NSNavigationController;

// The avatar chooser's popover: a small window of its own beside the avatar button. It closes when the
// person presses the mouse in the main window outside it, or presses Escape in it, and deletes itself
// then. It is no popup, so a dialog the chooser opens (a file dialog) leaves it standing.
class AvatarPopover : public QWidget {
    Q_OBJECT
public:
    // The popover's content size.
    static constexpr QSize kSize{343, 381};

    // A popover over the window of `owner` (its parent) showing `chooser`, which it takes.
    AvatarPopover(QWidget* owner, std::unique_ptr<NSNavigationController> chooser);
    ~AvatarPopover() override;

    NSNavigationController* chooser() const { return m_chooser; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_mainWindow;
    NSNavigationController* m_chooser;
};

} // namespace calmora
