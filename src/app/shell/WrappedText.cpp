/*
 * Measures and paints a label with its own text layout instead of QLabel's. The size queries and
 * the painting each build a fresh QTextLayout through layOut, so the sizes reported and the lines
 * drawn follow the same breaking rule. No result is kept between calls, so the next call sees a
 * changed text, font or margin. Widths passed in include the contents margins; contentWidth takes
 * them off before the text is laid out.
 */
#include "app/shell/WrappedText.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace calmora {

namespace {

// Narrower than this the label does not go: a few letters a line still read.
constexpr int kNarrowest = 48;

} // namespace

WrappedText::WrappedText(QWidget* parent) : QLabel(parent)
{
    // layOut works on text() as it stands, so markup has to count as ordinary characters.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal WrappedText::layOut(QTextLayout& layout, int width) const
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.setText(text());
    // Margins can exceed the width: 10 with margins of 8 on each side leaves -6, which is laid out
    // as 1.
    const qreal lineWidth = std::max(1, width);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides which text the line takes, so it is set before the height is read.
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrappedText::contentWidth(int width) const
{
    return width - contentsMargins().left() - contentsMargins().right();
}

int WrappedText::oneLineWidth() const
{
    QTextLayout layout;
    layOut(layout, QWIDGETSIZE_MAX);
    const int margins = contentsMargins().left() + contentsMargins().right();
    // Rounded up, since a lost fraction could push the last word onto a second line: 120.3 becomes
    // 121.
    return static_cast<int>(std::ceil(layout.maximumWidth())) + margins;
}

QStringList WrappedText::linesAt(int width) const
{
    QTextLayout layout;
    layOut(layout, contentWidth(width));
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.append(text().mid(line.textStart(), line.textLength()));
    }
    return lines;
}

int WrappedText::widestLineAt(int width) const
{
    QTextLayout layout;
    layOut(layout, contentWidth(width));
    // The layout's lines all have the same set width; the natural width is what the text really
    // fills.
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return static_cast<int>(std::ceil(widest)) + contentsMargins().left() + contentsMargins().right();
}

int WrappedText::heightForWidth(int width) const
{
    QTextLayout layout;
    const qreal height = layOut(layout, contentWidth(width));
    // Rounded up so the last line keeps its full height: 31.2 becomes 32.
    return static_cast<int>(std::ceil(height)) + contentsMargins().top() + contentsMargins().bottom();
}

QSize WrappedText::sizeHint() const
{
    const int width = oneLineWidth();
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const
{
    return {kNarrowest, heightForWidth(kNarrowest)};
}

void WrappedText::paintEvent(QPaintEvent*)
{
    QTextLayout layout;
    const QRect area = contentsRect();
    // contentsRect already leaves out the margins, so contentWidth is not applied again.
    const qreal height = layOut(layout, area.width());
    // Centred on the height it is given, as a label's text is; lines that need all of it start at its top.
    const qreal top = area.top() + std::max<qreal>(0, (area.height() - height) / 2);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

} // namespace calmora
