/*
 * Shows an eye icon that follows the checked state: toggled runs updateImage, which swaps the
 * icon, and paintEvent centres it and adds the focus mark.
 */
#include "app/controls/SecureToggleButton.h"

#include "app/controls/ControlImages.h"
#include "app/style/FocusMark.h"

#include <QPainter>

namespace calmora {

SecureToggleButton::SecureToggleButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus in the password field beside it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tr("Show password"));
    setToolTip(tr("Show password"));
    // toggled fires only on a change, so the first image has to be set here.
    updateImage();
    connect(this, &QAbstractButton::toggled, this, &SecureToggleButton::updateImage);
}

void SecureToggleButton::updateImage()
{
    setIcon(controlImage(isChecked() ? QStringLiteral("eye-on") : QStringLiteral("eye-off")));
}

void SecureToggleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An icon larger than the button is bounded to its size, which keeps the centring offsets from
    // going negative.
    const QSize size = iconSize().boundedTo(this->size());
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    icon().paint(&painter, target);
    drawFocusMark(this, painter, rect(), 4);
}

} // namespace calmora
