#pragma once

#include "app/controls/WeakDelegate.h"

#include <QTreeView>

namespace calmora {

class BtOutlineView;

class BtOutlineViewDelegate {
public:
    virtual void clickRow(BtOutlineView* outlineView, int row) = 0;

protected:
    ~BtOutlineViewDelegate() = default;
};

// An outline that tells its delegate which row (counted over the rows shown, top to bottom) the mouse
// went down on, taken before the outline handles the press (from the keyboard, Enter or Space reports the
// current row). It draws no disclosure marks of its own:
// the pages' cells show their own.
class BtOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit BtOutlineView(QWidget* parent = nullptr);

    BtOutlineViewDelegate* clickRowDelegate() const { return m_delegate.get(); }
    template <class Delegate>
    void setClickRowDelegate(Delegate* delegate)
    {
        m_delegate.set(delegate);
    }

    // The row shown at a point; -1 for none.
    int rowAt(const QPoint& point) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    // The index's position among the rows shown, counted from the top; -1 for none.
    int visibleRow(QModelIndex index) const;
    void report(int row);

    WeakDelegate<BtOutlineViewDelegate> m_delegate;
};

} // namespace calmora
