#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

namespace calmora {

class ViewController;
class BtTitlebarViewController;

// The main window. Every other part of the program reaches the window's content through `vc` (empty
// until the content first appears) and the title-bar buttons through `titlevc`.
class BtWindowController : public QMainWindow {
    Q_OBJECT
public:
    // `helperCheck` runs before the window's content is made.
    explicit BtWindowController(std::function<void()> helperCheck, QWidget* parent = nullptr);

    QPointer<ViewController> vc;
    QPointer<BtTitlebarViewController> titlevc;

    // The main window's controller, given the main window or a window or widget that belongs to it.
    static BtWindowController* ofWindow(QWidget* window);
    // The log folder, then the helper check.
    void windowWillLoad();

private:
    std::function<void()> m_helperCheck;
};

} // namespace calmora
