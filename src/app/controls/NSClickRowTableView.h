#pragma once

#include "app/controls/WeakDelegate.h"

#include <QTableView>

namespace calmora {

class NSClickRowTableViewDelegate {
public:
    virtual void clickRow(int row) = 0;

protected:
    ~NSClickRowTableViewDelegate() = default;
};

// A table that tells its delegate which row the mouse went down on. The row is taken before the table
// handles the press (selection, tracking), so it is the row under the pointer at that moment; a press
// below the last row reports nothing. From the keyboard, Enter or Space reports the current row. Assistive
// technology reads it as a list of its rows.
class NSClickRowTableView : public QTableView {
    Q_OBJECT
public:
    explicit NSClickRowTableView(QWidget* parent = nullptr);

    NSClickRowTableViewDelegate* clickRowDelegate() const { return m_delegate.get(); }
    template <class Delegate>
    void setClickRowDelegate(Delegate* delegate)
    {
        m_delegate.set(delegate);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void report(int row);

    WeakDelegate<NSClickRowTableViewDelegate> m_delegate;
};

} // namespace calmora
