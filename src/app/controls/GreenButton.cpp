/*
 * Splits the drawing of a button between its ViewLayer, which holds the rounded background, and
 * paintEvent, which adds the pressed shade, icon, title and focus mark. The constructor gives the
 * layer its first colour and changeEvent replaces it whenever the enabled state changes, so the
 * two stay in step.
 */
#include "app/controls/GreenButton.h"

#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"

#include <QEvent>
#include <QPainter>

namespace calmora {

namespace {

constexpr double kCornerRadius = 12;

} // namespace

GreenButton::GreenButton(QWidget* parent) : GreenButton(QString(), parent) {}

GreenButton::GreenButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setTitleColor(this, Palette::white());
    ViewLayer* layer = ViewLayer::of(this);
    layer->setCornerRadius(kCornerRadius);
    layer->setMasksToBounds(true);
    layer->setBackgroundColor(backgroundColor());
}

QColor GreenButton::backgroundColor() const
{
    return isEnabled() ? Palette::green() : Palette::disabledGreen();
}

QSize GreenButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    // A title 100 pixels wide gives 148, with 24 free on each side; one 50 wide would give 98 and
    // gets the minimum of 120.
    return {std::max(120, text.width() + 48), 48};
}

void GreenButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        ViewLayer::of(this)->setBackgroundColor(backgroundColor());
}

// The layer paints the background; the button adds its title (and icon) on top.
void GreenButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) // a pressed button darkens a little
        painter.fillPath(ViewLayer::of(this)->shape(), QColor(0, 0, 0, 40));
    QRect content = rect();
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // Icon, gap of 8 and title are centred as one group: in a button 200 wide, a 20 pixel icon
        // and a 60 pixel title give left = (200 - 20 - 68) / 2 = 56, and the title starts at 84.
        const int left = (width() - size.width() - (text().isEmpty() ? 0 : textWidth + 8)) / 2;
        icon().paint(&painter, QRect(QPoint(left, (height() - size.height()) / 2), size));
        content.setLeft(left + size.width() + 8);
        // Without this the title would be centred in all the space right of the icon and drift
        // away from it.
        content.setWidth(textWidth);
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    drawFocusMark(this, painter, rect(), kCornerRadius, Palette::white()); // green on green would not show
}

} // namespace calmora
