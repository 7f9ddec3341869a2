#include "app/controls/CircleView.h"
#include "app/controls/GreenButton.h"
#include "app/controls/PopupBox.h"
#include "app/style/Palette.h"

#include "support/qt/QtEventually.h"
#include "support/qt/QtTestEnvironment.h"

#include <QTest>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace calmora {
namespace {

// The widget drawn on a transparent image, without a window background.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor pixel(QWidget& widget, int x, int y)
{
    return rendered(widget).pixelColor(x, y);
}

TEST(GreenButton, BackgroundFollowsTheEnabledState)
{
    GreenButton button(QStringLiteral("Share"));
    button.resize(120, 48);
    EXPECT_EQ(pixel(button, 6, 24), Palette::green());
    button.setEnabled(false);
    EXPECT_EQ(pixel(button, 6, 24), Palette::disabledGreen());
    button.setEnabled(true);
    EXPECT_EQ(pixel(button, 6, 24), Palette::green());
    EXPECT_EQ(pixel(button, 0, 0).alpha(), 0); // rounded corner
}

TEST(PopupBox, OutlineHasTheBodyAboveAndTheArrowTipOnTheBottomEdge)
{
    PopupBox box;
    box.resize(200, 80);
    const QPainterPath outline = box.arrowLayer();
    // Qt's y grows downwards: the body spans y 0 to 74, the arrow the 6 pixels below.
    EXPECT_EQ(outline.boundingRect(), QRectF(0, 0, 200, 80));
    const struct {
        QPointF point;
        bool inside;
    } cases[] = {
        {{100, 79.5}, true},  // near the tip
        {{95.5, 75}, false},  // beside the arrow's left foot, below the body
        {{104.5, 75}, false}, // beside its right foot
        {{100, 76}, true},    // inside the arrow
        {{1, 1}, false},      // cut by the top-left corner
        {{100, 40}, true},    // the body
        {{199, 73}, false},   // cut by the bottom-right corner
        {{10, 76}, false},    // below the body, away from the arrow
    };
    for (const auto& c : cases)
        EXPECT_EQ(outline.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
    bool hasTip = false;
    for (int i = 0; i < outline.elementCount(); ++i)
        hasTip = hasTip || QPointF(outline.elementAt(i)) == QPointF(100, 80);
    EXPECT_TRUE(hasTip);

    box.resize(300, 100);
    EXPECT_EQ(box.arrowLayer().boundingRect(), QRectF(0, 0, 300, 100));
    EXPECT_EQ(pixel(box, 150, 50), Palette::popupFill());
    EXPECT_EQ(pixel(box, 150, 95), Palette::popupFill()); // the arrow, 6 pixels high
    EXPECT_EQ(pixel(box, 140, 97).alpha(), 0);
}

TEST(CircleView, GeometryIsTheLargestCentredCircleInsideTheStroke)
{
    const auto ring = CircleView::ringGeometry(QSizeF(200, 120), 16);
    ASSERT_TRUE(ring.has_value());
    EXPECT_EQ(ring->square, QRectF(48, 8, 104, 104));
    EXPECT_EQ(ring->center, QPointF(100, 60));
    EXPECT_EQ(ring->radius, 52);
    // Too small for its stroke: nothing to draw, and no division by a zero diameter.
    EXPECT_FALSE(CircleView::ringGeometry(QSizeF(16, 40), 16).has_value());
    EXPECT_FALSE(CircleView::ringGeometry(QSizeF(0, 0), 16).has_value());
}

class CircleViewPixels : public test::QtTest {
protected:
    CircleViewPixels()
    {
        view.resize(120, 120);
        view.setAutoFillBackground(false);
    }
    // The middle of the stroke at the top, right, bottom and left of the ring.
    QColor top() { return pixel(view, 60, 8); }
    QColor right() { return pixel(view, 112, 60); }
    QColor bottom() { return pixel(view, 60, 112); }
    QColor left() { return pixel(view, 8, 60); }

    void finishAnimation()
    {
        QPointer<QVariantAnimation> animation = view.arcAnimation();
        ASSERT_TRUE(animation);
        EXPECT_EQ(animation->duration(), 1000);
        ASSERT_EVENTUALLY(!animation); // deleted when it stops
    }

    CircleView view;
};

TEST_F(CircleViewPixels, AnimationEndsHoldingTheArcClockwiseFromTheTop)
{
    view.setCirclePercent(0.5); // writing alone moves nothing
    EXPECT_EQ(right(), Palette::ringTrack());
    view.setCirclePercent(0);

    view.animateToPercent(0.5);
    EXPECT_EQ(view.circlePercent(), 0.5);
    finishAnimation();
    EXPECT_DOUBLE_EQ(view.strokeEnd(), 0.5);
    EXPECT_EQ(top(), Palette::green());
    EXPECT_EQ(right(), Palette::green());
    EXPECT_EQ(left(), Palette::ringTrack());

    view.animateToPercent(0.8); // from 0.5 on
    EXPECT_EQ(view.arcAnimation()->startValue().toDouble(), 0.5);
    finishAnimation();
    EXPECT_EQ(left(), Palette::green());
}

TEST_F(CircleViewPixels, FractionsOutsideZeroToOneAreKeptButDrawnWithin)
{
    view.animateToPercent(-0.3);
    finishAnimation();
    EXPECT_EQ(view.circlePercent(), -0.3);
    EXPECT_EQ(top(), Palette::ringTrack());
    EXPECT_EQ(right(), Palette::ringTrack());

    view.animateToPercent(1.5);
    finishAnimation();
    EXPECT_EQ(view.circlePercent(), 1.5);
    for (const QColor& colour : {top(), right(), bottom(), left()})
        EXPECT_EQ(colour, Palette::green());
}

// Nearly full, the arc's round ends would overlap and leave a notch at both edges where they meet: the
// whole width of the stroke is green there, across the ring.
TEST_F(CircleViewPixels, ANearlyFullArcHasNoNotchWhereItsEndsMeet)
{
    const auto ring = CircleView::ringGeometry(QSizeF(view.size()), view.circleWidth());
    ASSERT_TRUE(ring);
    const double gap = 0.9 * view.circleWidth(); // along the middle of the stroke
    view.animateToPercent(1 - gap / (2 * std::numbers::pi * ring->radius));
    finishAnimation();

    const QImage image = rendered(view);
    const double between = gap / ring->radius / 2; // radians before the top
    const double half = view.circleWidth() / 2;
    for (double r = ring->radius - half + 2; r <= ring->radius + half - 2; r += 1) {
        const QPoint at(qRound(ring->center.x() - r * std::sin(between)),
                        qRound(ring->center.y() - r * std::cos(between)));
        EXPECT_EQ(image.pixelColor(at), Palette::green()) << "at " << at.x() << "," << at.y();
    }
}

TEST(PerformanceDot, PaleDiscWithASolidDiscInside)
{
    PerformanceDot dot;
    dot.resize(12, 12);
    dot.color = Palette::yellow();
    const QImage image = rendered(dot);
    EXPECT_EQ(image.pixelColor(6, 6), Palette::yellow());
    const QColor rim = image.pixelColor(6, 1); // between the outer edge and the inner disc
    EXPECT_NEAR(rim.alphaF(), 0.2, 0.02);
}

} // namespace
} // namespace calmora
