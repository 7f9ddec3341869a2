#include "app/controls/CircleView.h"

#include "app/style/Palette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numbers>

namespace calmora {

namespace {

constexpr int kAnimationMilliseconds = 1000;

} // namespace

std::optional<CircleView::Geometry> CircleView::ringGeometry(const QSizeF& size, double circleWidth)
{
    const double d = std::min(size.width() - circleWidth, size.height() - circleWidth);
    if (!(d > 0))
        return std::nullopt;
    const QRectF square((size.width() - d) * 0.5, (size.height() - d) * 0.5, d, d);
    return Geometry{square, square.center(), d * 0.5};
}

CircleView::CircleView(QWidget* parent)
    : QWidget(parent), m_circleColor(Palette::ringTrack()), m_circleActiveColor(Palette::green())
{
}

void CircleView::setCircleWidth(double width)
{
    m_circleWidth = width;
    update();
}

void CircleView::setCircleColor(const QColor& color)
{
    m_circleColor = color;
    update();
}

void CircleView::setCircleActiveColor(const QColor& color)
{
    m_circleActiveColor = color;
    update();
}

void CircleView::animateToPercent(double percent)
{
    if (m_animation)
        m_animation->stop(); // deleted when stopped
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(m_circlePercent);
    animation->setEndValue(percent);
    animation->setDuration(kAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::Linear);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_strokeEnd = value.toDouble();
        update();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    m_circlePercent = percent;
}

// Qt's y grows downwards and its angles run counter-clockwise from three o'clock: the arc starts at 90
// degrees (the top) and runs a negative span, clockwise.
void CircleView::paintEvent(QPaintEvent*)
{
    const auto geometry = ringGeometry(QSizeF(size()), m_circleWidth);
    if (!geometry)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_circleColor, m_circleWidth));
    painter.drawEllipse(geometry->square);

    const double fraction = std::min(m_strokeEnd, 1.0);
    if (!(fraction > 0))
        return;
    // Each round end reaches half the stroke's width past the arc. Once the ends are closer than the
    // stroke is wide, the two caps overlap in the middle but leave a notch at both edges: the ring is
    // drawn whole instead.
    const double gap = (1.0 - fraction) * 2 * std::numbers::pi * geometry->radius;
    if (gap < m_circleWidth) {
        painter.setPen(QPen(m_circleActiveColor, m_circleWidth));
        painter.drawEllipse(geometry->square);
        return;
    }
    painter.setPen(QPen(m_circleActiveColor, m_circleWidth, Qt::SolidLine, Qt::RoundCap));
    QPainterPath arc;
    arc.arcMoveTo(geometry->square, 90);
    arc.arcTo(geometry->square, 90, -fraction * 360);
    painter.drawPath(arc);
}

PerformanceDot::PerformanceDot(QWidget* parent) : QWidget(parent), color(Palette::green()) {}

void PerformanceDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor pale = color;
    pale.setAlphaF(0.2f);
    const QRectF outer(rect());
    painter.setBrush(pale);
    painter.drawEllipse(outer);
    painter.setBrush(color);
    painter.drawEllipse(outer.adjusted(3, 3, -3, -3));
}

} // namespace calmora
