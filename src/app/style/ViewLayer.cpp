#include "app/style/ViewLayer.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace calmora {

namespace {

const char* const kLayerName = "calmora-view-layer";

// A rectangle with the given corners rounded by the radius (clamped to half the shorter side).
QPainterPath roundedRect(const QRectF& rect, double radius, unsigned corners)
{
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    QPainterPath path;
    if (r <= 0 || corners == 0) {
        path.addRect(rect);
        return path;
    }
    const auto round = [&](unsigned corner) {
        return (corners & corner) ? r : 0.0;
    };
    const double tl = round(ViewLayer::topLeft), tr = round(ViewLayer::topRight);
    const double bl = round(ViewLayer::bottomLeft), br = round(ViewLayer::bottomRight);
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    if (tr > 0)
        path.arcTo(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr, 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    if (br > 0)
        path.arcTo(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    if (bl > 0)
        path.arcTo(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    if (tl > 0)
        path.arcTo(rect.left(), rect.top(), 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

ViewLayer::ViewLayer(QWidget* widget) : QObject(widget), m_widget(widget)
{
    setObjectName(kLayerName);
    widget->installEventFilter(this);
}

ViewLayer* ViewLayer::of(QWidget* widget)
{
    if (ViewLayer* layer = find(widget))
        return layer;
    return new ViewLayer(widget); // owned by the widget
}

ViewLayer* ViewLayer::find(const QWidget* widget)
{
    return widget ? widget->findChild<ViewLayer*>(kLayerName, Qt::FindDirectChildrenOnly) : nullptr;
}

void ViewLayer::setBackgroundColor(const QColor& color)
{
    m_background = color;
    changed();
}

void ViewLayer::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    changed();
}

void ViewLayer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    changed();
}

void ViewLayer::setMaskedCorners(unsigned corners)
{
    m_maskedCorners = corners;
    changed();
}

void ViewLayer::setBorder(const QColor& color, double width)
{
    m_borderColor = color;
    m_borderWidth = width;
    changed();
}

QPainterPath ViewLayer::shape() const
{
    return roundedRect(QRectF(m_widget->rect()), m_cornerRadius, m_maskedCorners);
}

void ViewLayer::changed()
{
    updateMask();
    m_widget->update();
}

// Children are clipped by the widget's mask; a square clip is what every widget does already.
void ViewLayer::updateMask()
{
    if (m_masksToBounds && m_cornerRadius > 0 && !m_widget->size().isEmpty())
        m_widget->setMask(QRegion(shape().toFillPolygon().toPolygon()));
    else
        m_widget->clearMask();
}

void ViewLayer::paint()
{
    QPainter painter(m_widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    painter.fillPath(path, m_background);
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        // The border lies inside the bounds, as a layer's does.
        const double inset = m_borderWidth / 2;
        const QRectF inner = QRectF(m_widget->rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedRect(inner, m_cornerRadius - inset, m_maskedCorners));
    }
}

bool ViewLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::Paint)
            paint();
        else if (event->type() == QEvent::Resize)
            updateMask();
    }
    return QObject::eventFilter(watched, event);
}

void setBackgroundColor(QWidget* widget, const QColor& color, double cornerRadius)
{
    if (!widget)
        return;
    ViewLayer* layer = ViewLayer::of(widget);
    layer->setBackgroundColor(color);
    if (cornerRadius >= 0) {
        layer->setCornerRadius(cornerRadius);
        layer->setMasksToBounds(true);
    }
}

} // namespace calmora
