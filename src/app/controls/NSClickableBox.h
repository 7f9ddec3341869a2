#pragma once

#include "app/controls/WeakDelegate.h"

#include <QFrame>

namespace calmora {

class NSClickableBox;

class NSClickableBoxDelegate {
public:
    virtual void boxClicked(NSClickableBox* box) = 0;

protected:
    ~NSClickableBoxDelegate() = default;
};

// A box that tells its delegate when the mouse goes down inside it, or when Space or Enter is pressed while
// it has the keyboard focus (Tab reaches it; it then draws the style's focus mark). Assistive technology
// sees it as a button that can be pressed.
class NSClickableBox : public QFrame {
    Q_OBJECT
public:
    explicit NSClickableBox(QWidget* parent = nullptr);

    // Tells the delegate, as a click does.
    void click() { report(); }

    NSClickableBoxDelegate* delegate() const { return m_delegate.get(); }
    template <class Delegate>
    void setDelegate(Delegate* delegate)
    {
        m_delegate.set(delegate);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void report();

    WeakDelegate<NSClickableBoxDelegate> m_delegate;
};

} // namespace calmora
