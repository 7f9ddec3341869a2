/*
 * Works out from a font's size the band a line of text takes in a rectangle.
 */
#include "app/controls/StyleTextFieldCell.h"

namespace calmora {

double StyleTextFieldCell::fontSize(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() > 0 ? font.pointSizeF() : 0;
}

QRectF StyleTextFieldCell::centeredRect(const QRectF& rect, const std::optional<QFont>& font)
{
    const double size = font ? fontSize(*font) : 0;
    if (size == 0)
        return rect;
    // Size 16 in a rectangle 40 high at y 0 gives a band from y 10 to 30.
    return QRectF(rect.x(), (rect.height() - size) * 0.5 + rect.y() - 2, rect.width(), size + 4);
}

} // namespace calmora
