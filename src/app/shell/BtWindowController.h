#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

namespace calmora {

class ViewController;

// The main window. Every other part of the program reaches the window's content through `vc` (empty
// until the content first appears). The window manager draws the title bar; the account buttons are in
// the content's top bar.
class BtWindowController : public QMainWindow {
    Q_OBJECT
public:
    // `helperCheck` runs before the window's content is made.
    explicit BtWindowController(std::function<void()> helperCheck, QWidget* parent = nullptr);

    QPointer<ViewController> vc;

    // The main window's controller, given the main window or a window or widget that belongs to it.
    static BtWindowController* ofWindow(QWidget* window);
    // The log folder, then the helper check.
    void windowWillLoad();

private:
    std::function<void()> m_helperCheck;
};

} // namespace calmora
