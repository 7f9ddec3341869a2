/*
 * Paints a rounded background and border behind a widget's content and, where needed, clips the
 * widget to that shape. The layer is an event filter on the widget and its direct children: a
 * paint event draws the background first, while changes of size, place or visibility queue a clip
 * check. The setters go through changed(), which checks at once and asks for a repaint. The check
 * compares the children with the rounded corners and adds or removes a RoundedClip effect, which
 * cuts with the same shape() as the background.
 */
#include "app/style/ViewLayer.h"

#include <QChildEvent>
#include <QEvent>
#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace calmora {

namespace {

const char* const kLayerName = "calmora-view-layer";

// A rectangle with the given corners rounded by the radius (clamped to half the shorter side).
QPainterPath roundedRect(const QRectF& rect, double radius, unsigned corners)
{
    // A radius of 20 on a 100 by 24 rectangle becomes 12, which makes both ends half circles.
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
    // The outline runs clockwise from the top edge. Each arcTo takes the box of the full circle,
    // hence 2 * radius, and sweeps -90 because Qt counts angles anticlockwise. A corner that is
    // not rounded has radius 0, so its two lines simply meet.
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

// Draws a widget and its children through the layer's shape, with antialiased edges: the rendered
// content is cut by an alpha mask of the shape.
class RoundedClip final : public QGraphicsEffect {
public:
    explicit RoundedClip(const ViewLayer& layer) : m_layer(layer) {}

protected:
    void draw(QPainter* painter) override
    {
        // The offset is where the pixmap's top left lies in the widget's coordinates: the shape is
        // shifted back by it to fit the mask, and the result is drawn at it.
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        QImage content = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage mask(content.size(), QImage::Format_ARGB32_Premultiplied);
        // With the content's ratio the mask is painted in logical coordinates: at ratio 2, a
        // widget 100 wide has a mask of 200 pixels and the shape still spans 100.
        mask.setDevicePixelRatio(content.devicePixelRatio());
        mask.fill(Qt::transparent);
        {
            QPainter shape(&mask);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.fillPath(m_layer.shape().translated(-offset), Qt::black);
        }
        {
            QPainter cut(&content);
            // DestinationIn multiplies the content by the mask's alpha, so pixels outside the
            // shape vanish and those on the edge fade. The mask's colour plays no part.
            cut.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            cut.drawImage(0, 0, mask);
        }
        painter->drawImage(offset, content);
    }

private:
    // Read at each draw, so a new radius or size needs no new effect.
    const ViewLayer& m_layer;
};

// Whether a child reaches past a corner's arc of radius r, given how far the child's nearest point lies
// inwards from that corner along each side (negative when it sticks out).
bool reachesPastArc(double nearestX, double nearestY, double r)
{
    // A child that sticks out covers the corner itself, so its distance counts as 0.
    const double x = std::max(nearestX, 0.0);
    const double y = std::max(nearestY, 0.0);
    // With r = 10, a child starting at (2, 2) lies hypot(8, 8) = 11.3 from the arc's centre and
    // reaches past it; one at (3, 3) lies 9.9 away and does not.
    return x < r && y < r && std::hypot(r - x, r - y) > r;
}

} // namespace

ViewLayer::ViewLayer(QWidget* widget) : QObject(widget), m_widget(widget)
{
    setObjectName(kLayerName);
    widget->installEventFilter(this);
    // Later children get the filter from the ChildAdded event.
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->installEventFilter(this);
}

ViewLayer* ViewLayer::of(QWidget* widget)
{
    if (ViewLayer* layer = find(widget))
        return layer;
    return new ViewLayer(widget); // owned by the widget
}

ViewLayer* ViewLayer::find(const QWidget* widget)
{
    // Direct children only, or the layer of a nested widget could be taken for this one's.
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

bool ViewLayer::clipsChildren() const
{
    // The cast tells the layer's own effect from one that other code put on the widget.
    return dynamic_cast<RoundedClip*>(m_widget->graphicsEffect()) != nullptr;
}

void ViewLayer::changed()
{
    updateChildClipping();
    m_widget->update();
}

// Children move and resize in bursts (a layout pass): one check after the burst is enough.
void ViewLayer::scheduleClipCheck()
{
    if (m_clipCheckPending)
        return;
    m_clipCheckPending = true;
    // Queued, so it runs once control is back in the event loop; with the layer as its context, Qt
    // drops the call if the layer is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_clipCheckPending = false;
            updateChildClipping();
        },
        Qt::QueuedConnection);
}

bool ViewLayer::childReachesACorner() const
{
    const QRectF bounds(m_widget->rect());
    // The same clamp as in roundedRect, so the test agrees with the shape that is drawn.
    const double r = std::clamp(m_cornerRadius, 0.0, std::min(bounds.width(), bounds.height()) / 2);
    if (r <= 0)
        return false;
    for (const QWidget* child : m_widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden rather than !isVisible, so children count even while the parent is not shown
        // yet. A child that is a window of its own is not drawn inside this widget.
        if (child->isHidden() || child->isWindow())
            continue;
        const QRectF g(child->geometry());
        // The point of the child nearest each corner, measured from that corner inwards.
        const double left = g.left() - bounds.left(), top = g.top() - bounds.top();
        // QRectF's right edge is left plus width, so a child flush with the widget's edge gives
        // exactly 0.
        const double right = bounds.right() - g.right(), bottom = bounds.bottom() - g.bottom();
        if (((m_maskedCorners & topLeft) && reachesPastArc(left, top, r)) ||
            ((m_maskedCorners & topRight) && reachesPastArc(right, top, r)) ||
            ((m_maskedCorners & bottomLeft) && reachesPastArc(left, bottom, r)) ||
            ((m_maskedCorners & bottomRight) && reachesPastArc(right, bottom, r)))
            return true;
    }
    return false;
}

void ViewLayer::updateChildClipping()
{
    const bool needed = m_masksToBounds && m_cornerRadius > 0 && childReachesACorner();
    QGraphicsEffect* current = m_widget->graphicsEffect();
    // An effect set by other code makes current non-null but fails clipsChildren(), so neither
    // branch touches it.
    if (needed && !current)
        m_widget->setGraphicsEffect(new RoundedClip(*this)); // the widget owns it
    else if (!needed && current && clipsChildren())
        m_widget->setGraphicsEffect(nullptr); // deletes it
}

void ViewLayer::paint()
{
    // Opened during the widget's paint event, when Qt allows painting on it, and closed on return,
    // before the widget opens a painter of its own.
    QPainter painter(m_widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    painter.fillPath(path, m_background);
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        // The border lies inside the bounds, as a layer's does.
        const double inset = m_borderWidth / 2;
        // The pen straddles its path, so the path moves in by half the width. With width 2 and
        // radius 8 it runs 1 inside the bounds with radius 7, and the line's outer edge follows
        // the background's.
        const QRectF inner = QRectF(m_widget->rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedRect(inner, m_cornerRadius - inset, m_maskedCorners));
    }
}

bool ViewLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::Paint:
            paint();
            break;
        case QEvent::Resize:
            scheduleClipCheck();
            break;
        case QEvent::ChildAdded:
            // The child may still be under construction here, so it is only asked whether it is a
            // widget; its geometry waits for the queued check.
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
            scheduleClipCheck();
            break;
        case QEvent::ChildRemoved:
            scheduleClipCheck();
            break;
        default:
            break;
        }
    } else if (watched->parent() == m_widget) {
        // A child moved to another widget still carries this filter, and the parent test above
        // leaves its events alone.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            scheduleClipCheck();
            break;
        default:
            break;
        }
    }
    // The base returns false, so the event goes on and the widget paints over the background.
    return QObject::eventFilter(watched, event);
}

void setBackgroundColor(QWidget* widget, const QColor& color, double cornerRadius)
{
    if (!widget)
        return;
    ViewLayer* layer = ViewLayer::of(widget);
    layer->setBackgroundColor(color);
    // A radius of 0 turns masking on too, but nothing is clipped until the radius is above 0.
    if (cornerRadius >= 0) {
        layer->setCornerRadius(cornerRadius);
        layer->setMasksToBounds(true);
    }
}

} // namespace calmora
