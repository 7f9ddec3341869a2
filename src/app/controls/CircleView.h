#pragma once

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace calmora {

// The progress ring: a dark track and a green arc that starts at the top and grows clockwise to a
// fraction of the full turn, with round ends. animateToPercent moves the arc in one second, linearly,
// from circlePercent to the new fraction and holds it there.
class CircleView : public QWidget {
    Q_OBJECT
public:
    // The circle both strokes run along: its diameter is the shorter side less the stroke width, so the
    // ring's outer edge touches the shorter side, and it is centred in the bounds. None when the view is
    // not wider and higher than the stroke.
    struct Geometry {
        QRectF square;
        QPointF center;
        double radius;
    };
    static std::optional<Geometry> ringGeometry(const QSizeF& size, double circleWidth);

    explicit CircleView(QWidget* parent = nullptr);

    double circleWidth() const { return m_circleWidth; }
    void setCircleWidth(double width);
    QColor circleColor() const { return m_circleColor; }
    void setCircleColor(const QColor& color);
    QColor circleActiveColor() const { return m_circleActiveColor; }
    void setCircleActiveColor(const QColor& color);

    // The fraction the arc was last sent to and the start of the next animation. Writing it moves nothing.
    double circlePercent() const { return m_circlePercent; }
    void setCirclePercent(double percent) { m_circlePercent = percent; }

    // Animates the arc from circlePercent to the fraction (used as given: below 0 shows no arc, above 1 a
    // full ring) and stores it in circlePercent. A new animation replaces a running one.
    void animateToPercent(double percent);
    // The fraction the arc shows now.
    double strokeEnd() const { return m_strokeEnd; }
    // The running animation, if any (the arc's layer animation).
    QVariantAnimation* arcAnimation() const { return m_animation; }

    QSize sizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_circleWidth = 16;
    QColor m_circleColor;
    QColor m_circleActiveColor;
    double m_circlePercent = 0;
    double m_strokeEnd = 0;
    QPointer<QVariantAnimation> m_animation;
};

// The coloured dot of the daily performance page: a disc of the colour at 20 % opacity with a solid disc
// 3 pixels inside it. After changing the colour, the caller asks for a repaint.
class PerformanceDot : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceDot(QWidget* parent = nullptr);

    QColor color;

    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace calmora
