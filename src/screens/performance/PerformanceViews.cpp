/*
 * Paints and places the parts of one day's row. The end line, the bar and the texts each paint
 * themselves from their own state, while the cell gives them their geometry in placeParts. That
 * method runs on a resize and whenever one of the cell's two layout constraints changes, so the
 * bar and the label are moved by setting a constraint's constant. The cell is the Qt parent of its
 * parts and deletes them with itself.
 */
#include "screens/performance/PerformanceViews.h"

#include "app/controls/CircleView.h"
#include "app/style/Palette.h"
#include "screens/common/PageLook.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace calmora {

QIcon performanceImage(const QString& name)
{
    return QIcon(QStringLiteral(":/performance/") + name + QStringLiteral(".svg"));
}

PerformanceEndLine::PerformanceEndLine(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PerformanceEndLine::paintEvent(QPaintEvent*)
{
    // lineType is a plain field, so assigning it schedules no repaint; whoever changes it on a
    // visible row must also call update().
    if (lineType == LineType::none)
        return;
    QPainter painter(this);
    // Lines on pixel centres, so a one-pixel stroke stays one crisp pixel.
    painter.setPen(QPen(Palette::secondaryText(), 1));
    const double left = 0.5;
    const double right = width() - 0.5;
    const double top = 0.5;
    const double bottom = height() - 0.5;
    // For a width of 28 this is 14.5, the centre of pixel column 14; flooring first keeps an odd
    // width on a pixel centre too.
    const double middle = std::floor(width() / 2.0) + 0.5;
    // text, textup and textdown match none of the three conditions, so a row in the middle of a
    // run leaves its column free for the label.
    const bool topEdge =
        lineType == LineType::begin || lineType == LineType::textsingle || lineType == LineType::textbegin;
    const bool bottomEdge =
        lineType == LineType::end || lineType == LineType::textsingle || lineType == LineType::textend;
    const bool vertical =
        lineType == LineType::begin || lineType == LineType::mid || lineType == LineType::end;
    if (topEdge)
        painter.drawLine(QPointF(left, top), QPointF(right, top));
    if (bottomEdge)
        painter.drawLine(QPointF(left, bottom), QPointF(right, bottom));
    if (vertical)
        painter.drawLine(QPointF(middle, bottom), QPointF(middle, top));
}

PerformanceBar::PerformanceBar(QWidget* parent) : QWidget(parent) {}

void PerformanceBar::paintEvent(QPaintEvent*)
{
    // Below one pixel the half-pixel insets would make the box's size negative, and the corner
    // radius with it.
    if (width() < 1 || height() < 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel keeps the one-pixel outline inside the widget, where it is not
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double x = box.left();
    const double y = box.top();
    const double right = box.right();
    const double bottom = box.bottom();
    // Square on the left, the right corners rounded; a bar narrower than its corners keeps its shape.
    const double radius = std::min({6.0, box.width(), box.height() / 2});
    // A bar of 100 by 14 has a box of 99 by 13 and a radius of 6; one 4 wide has a box 3 wide and
    // a radius of 3, so its curves start right at the left edge.
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x, bottom);
    path.lineTo(right - radius, bottom);
    path.cubicTo(right - radius / 2, bottom, right, bottom - radius / 2, right, bottom - radius);
    path.lineTo(right, y + radius);
    path.cubicTo(right, y + radius / 2, right - radius / 2, y, right - radius, y);
    path.closeSubpath();

    QColor fill = Palette::green();
    fill.setAlphaF(0.2f);
    painter.fillPath(path, fill);
    QPen outline(Palette::green(), 1);
    // Dash lengths count in pen widths, so with a pen of 1 this is two pixels drawn and two left
    // out.
    outline.setDashPattern({2, 2});
    painter.strokePath(path, outline);
}

CellText::CellText(const QString& objectName, int pixelSize, QFont::Weight weight, const QColor& color,
                   Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), m_color(color), m_alignment(alignment)
{
    setObjectName(objectName);
    setFont(pageFont(pixelSize, weight));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The highlight range is kept when the text changes, so a caller whose number grows from "9" to
// "10" must set the range again.
void CellText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CellText::setHighlight(qsizetype start, qsizetype length, const QColor& color)
{
    m_highlightStart = start;
    m_highlightLength = length;
    m_highlightColor = color;
    update();
}

void CellText::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.horizontalAdvance(m_text);
    int x = 0;
    // A text wider than the widget gets a negative x when right-aligned or centred: 70 pixels of
    // text in 64 start at -6 and lose their beginning. Other alignments start at 0 and lose the
    // end.
    if (m_alignment & Qt::AlignRight)
        x = this->width() - width;
    else if (m_alignment & Qt::AlignHCenter)
        x = (this->width() - width) / 2;
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    // Piece by piece, so the highlighted range keeps its place in the text.
    const qsizetype start = std::clamp<qsizetype>(m_highlightStart, 0, m_text.size());
    // The lower bound is the clamped start, so a range past the text or a negative length gives an
    // empty piece. "5 days in row" with the range 0, 1 splits into "", "5" and " days in row".
    const qsizetype end = std::clamp<qsizetype>(m_highlightStart + m_highlightLength, start, m_text.size());
    const QString pieces[] = {m_text.left(start), m_text.mid(start, end - start), m_text.mid(end)};
    const QColor colours[] = {m_color, m_highlightColor, m_color};
    for (int i = 0; i < 3; ++i) {
        if (pieces[i].isEmpty())
            continue;
        painter.setPen(colours[i]);
        painter.drawText(QPoint(x, baseline), pieces[i]);
        x += metrics.horizontalAdvance(pieces[i]);
    }
}

DailyItemCell::DailyItemCell(QWidget* parent)
    : PerformanceCell(parent), m_dateText(new CellText(QStringLiteral("dateText"), 13, QFont::Medium,
                                                       Palette::lightGrey(), Qt::AlignRight, this)),
      m_dot(new PerformanceDot(this)), m_bar(new PerformanceBar(this)),
      m_hoursText(new CellText(QStringLiteral("hoursText"), 12, QFont::Normal, Palette::lightGrey(),
                               Qt::AlignLeft, this)),
      m_endLine(new PerformanceEndLine(this)),
      m_daysText(new CellText(QStringLiteral("daysText"), 12, QFont::Medium, Palette::white(),
                              Qt::AlignHCenter, this))
{
    setFixedHeight(kRowHeight);
    // The base class gets the addresses of this cell's own constraints, so a constant set through
    // it arrives here as constantChanged.
    setBarWidthConstraint(&m_barWidth);
    setDaysTextCenterYConstraint(&m_labelOffset);
    connect(&m_barWidth, &LayoutConstraint::constantChanged, this, &DailyItemCell::placeParts);
    connect(&m_labelOffset, &LayoutConstraint::constantChanged, this, &DailyItemCell::placeParts);
}

void DailyItemCell::resizeEvent(QResizeEvent* event)
{
    PerformanceCell::resizeEvent(event);
    placeParts();
}

// From the left: the date, the dot, the bar and the hours after it. On the right, the bracket's column:
// the end line in its middle and the label centred on it, moved down by the offset. The label is as high
// as the row, so the half moved out of the row is clipped and its neighbour's half completes it.
void DailyItemCell::placeParts()
{
    const int h = height();
    m_dateText->setGeometry(0, 0, kDateWidth, h);
    m_dot->setGeometry(kDateWidth + 14, (h - 12) / 2, 12, 12);
    // 64 + 14 + 12 + 14 = 104, the same in every row, so the bars line up.
    const int barLeft = kDateWidth + 14 + 12 + 14;
    // Rounded to whole pixels, 37.6 to 38, with a negative constant taken as 0.
    const int barWidth = std::max(0, static_cast<int>(std::lround(m_barWidth.constant())));
    m_bar->setGeometry(barLeft, (h - 14) / 2, barWidth, 14);
    const int hoursLeft = barLeft + barWidth + 8;
    // The hours get what is left before the bracket column: in a row 600 wide with a bar of 100
    // they start at 212 and have 600 - 132 - 8 - 212 = 248 pixels. A bar that reaches the column
    // leaves them 0.
    m_hoursText->setGeometry(hoursLeft, 0, std::max(0, width() - kBracketWidth - 8 - hoursLeft), h);
    const QRect column(width() - kBracketWidth, 0, kBracketWidth, h);
    // QRect::center rounds down, to 65 in a column 132 wide; the added 1 puts the tick at 52, with
    // 52 pixels free on either side.
    m_endLine->setGeometry(column.center().x() - kBracketTickWidth / 2 + 1, 0, kBracketTickWidth, h);
    m_daysText->setGeometry(column.translated(0, static_cast<int>(std::lround(m_labelOffset.constant()))));
    m_daysText->raise();
}

} // namespace calmora
