/*
 * Lays out and paints labelled segments of fixed widths and lets the user select one. sizeHint,
 * painting and hit testing all take their rectangles from segmentRects, so a click lands on the
 * segment drawn there. Clicks and arrow keys go through choose, which stores the selection and
 * then emits the signal; calling setSelectedSegment directly emits nothing. m_selected is kept at
 * -1 or at a valid index.
 */
#include "app/controls/StyleSegmentedControl.h"

#include "app/style/FocusMark.h"
#include "app/style/Palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace calmora {

namespace {

constexpr double kInset = 3;
constexpr double kGap = 8;
constexpr double kCornerRadius = 4;

} // namespace

QList<QRectF> StyleSegmentedCell::segmentRects(const QList<double>& widths, double height)
{
    // Widths 50 and 60 at height 30 give x 3 to 53 and x 61 to 121, both starting at y 3 and 24
    // high.
    QList<QRectF> rects;
    double x = kInset;
    for (const double width : widths) {
        rects.append(QRectF(x, kInset, width, height - 2 * kInset));
        x += width + kGap;
    }
    return rects;
}

void StyleSegmentedCell::drawSegment(QPainter& painter, const QRectF& rect, const QString& label,
                                     bool selected)
{
    // Saving the painter keeps this segment's font, pen and render hint from reaching the next
    // segment or the focus mark.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QPainterPath fill;
        fill.addRoundedRect(rect, kCornerRadius, kCornerRadius);
        painter.fillPath(fill, Palette::cardBackground());
    }
    if (!label.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(selected ? Palette::green() : Palette::secondaryText());
        painter.drawText(rect, Qt::AlignCenter, label);
    }
    painter.restore();
}

StyleSegmentedControl::StyleSegmentedControl(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Strong focus takes clicks as well as Tab, so the arrow keys work right after a segment was
    // clicked.
    setFocusPolicy(Qt::StrongFocus);
}

void StyleSegmentedControl::setSegmentCount(int count)
{
    // Segments that remain keep their label and width; added ones start with no label and width 0.
    // A negative count is taken as 0.
    m_segments.resize(std::max(0, count));
    // A selection past the new end is cleared here without a signal, which keeps m_selected a
    // valid index.
    if (m_selected >= count)
        m_selected = -1;
    updateGeometry();
    update();
}

QString StyleSegmentedControl::label(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? m_segments[segment].label : QString();
}

void StyleSegmentedControl::setLabel(int segment, const QString& label)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    m_segments[segment].label = label;
    update();
}

double StyleSegmentedControl::width(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? m_segments[segment].width : 0;
}

void StyleSegmentedControl::setWidth(int segment, double width)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    m_segments[segment].width = width;
    updateGeometry();
    update();
}

void StyleSegmentedControl::setSelectedSegment(int segment)
{
    m_selected = segment >= 0 && segment < segmentCount() ? segment : -1;
    update();
}

QList<double> StyleSegmentedControl::widths() const
{
    QList<double> widths;
    for (const Segment& segment : m_segments)
        widths.append(segment.width);
    return widths;
}

QSize StyleSegmentedControl::sizeHint() const
{
    const QList<QRectF> rects = StyleSegmentedCell::segmentRects(widths(), 30);
    // The inset is added again on the right: widths 50 and 60 end at 121, so the hint is 124.
    // Rounding up keeps a fractional width from being cut off.
    const double right = rects.isEmpty() ? 0 : rects.last().right() + kInset;
    return {static_cast<int>(std::ceil(right)), 30};
}

void StyleSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QList<QRectF> rects = StyleSegmentedCell::segmentRects(widths(), height());
    for (int i = 0; i < rects.size(); ++i)
        StyleSegmentedCell::drawSegment(painter, rects[i], m_segments[i].label, i == m_selected);
    drawFocusMark(this, painter, rect());
}

void StyleSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    const QList<QRectF> rects = StyleSegmentedCell::segmentRects(widths(), height());
    for (int i = 0; i < rects.size(); ++i) {
        // A press in a gap or in the inset matches no rectangle and leaves the selection as it is.
        if (rects[i].contains(event->position())) {
            choose(i);
            return;
        }
    }
}

// Left and Up choose the segment before, Right and Down the one after; the ends stay where they are.
void StyleSegmentedControl::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        step = layoutDirection() == Qt::RightToLeft && event->key() == Qt::Key_Left ? 1 : -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step = layoutDirection() == Qt::RightToLeft && event->key() == Qt::Key_Right ? -1 : 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing selected, each of the four keys picks segment 0. Otherwise the result is
    // clamped: of 3 segments, a step forward from 2 stays at 2, and choose then does nothing. An
    // empty control is left out because its upper bound would be -1, below the lower one, which
    // std::clamp does not allow.
    if (segmentCount() > 0)
        choose(std::clamp(m_selected < 0 ? 0 : m_selected + step, 0, segmentCount() - 1));
    // The key counts as handled even at an end, so it does not travel on to the parent.
    event->accept();
}

void StyleSegmentedControl::choose(int segment)
{
    if (segment == m_selected)
        return;
    // The selection is stored before the signal, so a slot that reads selectedSegment gets the new
    // value.
    setSelectedSegment(segment);
    emit selectedSegmentChanged(segment);
}

} // namespace calmora
