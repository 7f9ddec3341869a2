#pragma once

#include <QFrame>
#include <QPainterPath>

namespace calmora {

// The tips bubble: a box with 8-pixel corners and a small arrow (9 wide, 6 high) pointing down from the
// middle of its bottom edge, filled as one shape in the popup colour. Its content sits in the body above
// the arrow.
class PopupBox : public QFrame {
    Q_OBJECT
public:
    explicit PopupBox(QWidget* parent = nullptr);

    // The outline for the current size (the box's "arrow layer"), rebuilt whenever the size changed.
    const QPainterPath& arrowLayer() const;
    // The outline of a box with these bounds.
    static QPainterPath layoutShape(const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QPainterPath m_outline;
    mutable QSize m_outlineSize{-1, -1};
};

} // namespace calmora
