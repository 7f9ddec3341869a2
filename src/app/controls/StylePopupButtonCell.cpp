/*
 * Paints a combo box by hand: flat background, elided current text, chevron and focus mark.
 * paintEvent does not call the base class, so the platform's own look is not drawn, while the
 * items and the choice among them stay with QComboBox. The title and the chevron both depend on
 * kArrowSpace.
 */
#include "app/controls/StylePopupButtonCell.h"

#include "app/style/FocusMark.h"
#include "app/style/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace calmora {

namespace {

constexpr int kTitlePadding = 12;
constexpr int kArrowSpace = 24;

} // namespace

StylePopupButtonCell::StylePopupButtonCell(QWidget* parent) : QComboBox(parent)
{
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
}

QRect StylePopupButtonCell::titleRect(const QRect& bounds) const
{
    const QRect base = bounds.adjusted(kTitlePadding, 0, 0, 0);
    // At a width of 200 the base is 188 wide and the title 164, from x 12 to 176. Bounds narrower
    // than 36 would give a negative width, so it stops at 0.
    return QRect(base.topLeft(), QSize(std::max(0, base.width() - kArrowSpace), base.height()));
}

void StylePopupButtonCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Palette::controlBackground());

    painter.setPen(Palette::buttonTitle());
    const QRect title = titleRect(rect());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, title.width()));

    // A small chevron pointing down, in the space kept for it.
    const QPointF centre(width() - kArrowSpace / 2.0 - 4, height() / 2.0);
    QPainterPath chevron;
    // At a width of 200 the centre is at x 184 and the arms span 180 to 188, clear of the title's
    // end at 176.
    chevron.moveTo(centre + QPointF(-4, -2));
    chevron.lineTo(centre + QPointF(0, 2));
    chevron.lineTo(centre + QPointF(4, -2));
    painter.setPen(QPen(Palette::buttonTitle(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    drawFocusMark(this, painter, rect(), 2);
}

} // namespace calmora
