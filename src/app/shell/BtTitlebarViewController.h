#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace calmora {

class BtWindowController;

// The account buttons in the window's title strip: a round avatar and an arrow, both opening the same
// account menu as the pair in the window's content.
class BtTitlebarViewController : public QWidget {
    Q_OBJECT
public:
    explicit BtTitlebarViewController(QWidget* parent = nullptr);

    QPointer<QPushButton> avatarButton;
    QPointer<QToolButton> downArrowButton;

    // Places the strip at the top of the window, above its content.
    void attachTo(BtWindowController& window);
    void setButtonsVisible(bool visible);

    void avatarClicked();
    void downArrowButtonClicked();
};

} // namespace calmora
