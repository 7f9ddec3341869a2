/*
 * A checkable button that leaves its disc to a view layer and paints the ring and title itself.
 * Painting does not refresh the layer's colour, so applyStateColours has to run again after the
 * checked state changes.
 */
#include "screens/home/WeekdayButton.h"

#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"

#include <QPainter>

namespace calmora {

WeekdayButton::WeekdayButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    // Half the side, 12 of 24 pixels, turns the square layer into a disc.
    ViewLayer::of(this)->setCornerRadius(kSize / 2.0);
    applyStateColours();
}

void WeekdayButton::applyStateColours()
{
    const bool on = isChecked();
    ViewLayer::of(this)->setBackgroundColor(on ? Palette::selectionBackground()
                                               : Palette::controlBackground());
    setTitleColor(this, on ? Palette::white() : Palette::lightGrey());
}

void WeekdayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        painter.setPen(QPen(Palette::green(), 1.5));
        // The inset is half the 1.5 pen width, so the stroke's outer edge touches the widget's
        // border without being cut off.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace calmora
