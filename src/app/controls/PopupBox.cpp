#include "app/controls/PopupBox.h"

#include "app/style/Palette.h"

#include <QPainter>

namespace calmora {

namespace {

constexpr double kRadius = 8;
constexpr double kArrowHeight = 6;
constexpr double kArrowHalfWidth = 4.5;

} // namespace

PopupBox::PopupBox(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, static_cast<int>(kArrowHeight));
}

const QPainterPath& PopupBox::arrowLayer() const
{
    if (m_outlineSize != size()) {
        m_outline = layoutShape(QRectF(QPointF(0, 0), QSizeF(size())));
        m_outlineSize = size();
    }
    return m_outline;
}

// Drawn clockwise from the top edge; Qt's y grows downwards, so the body is the top part of the bounds
// and the arrow's tip lies on the bottom edge.
QPainterPath PopupBox::layoutShape(const QRectF& bounds)
{
    const double minX = bounds.left(), maxX = bounds.right(), midX = bounds.center().x();
    const double top = bounds.top();
    const double base = bounds.bottom() - kArrowHeight; // the bottom of the body
    const double d = 2 * kRadius;
    QPainterPath path;
    path.moveTo(minX + kRadius, top);
    path.lineTo(maxX - kRadius, top);
    path.arcTo(maxX - d, top, d, d, 90, -90);
    path.lineTo(maxX, base - kRadius);
    path.arcTo(maxX - d, base - d, d, d, 0, -90);
    path.lineTo(midX + kArrowHalfWidth, base);
    path.lineTo(midX, bounds.bottom());
    path.lineTo(midX - kArrowHalfWidth, base);
    path.lineTo(minX + kRadius, base);
    path.arcTo(minX, base - d, d, d, 270, -90);
    path.lineTo(minX, top + kRadius);
    path.arcTo(minX, top, d, d, 180, -90);
    path.closeSubpath();
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

void PopupBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(arrowLayer(), Palette::popupFill());
    painter.end();
    QFrame::paintEvent(event);
}

} // namespace calmora
