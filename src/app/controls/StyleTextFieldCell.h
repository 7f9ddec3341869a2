#pragma once

#include <QFont>
#include <QRectF>

#include <optional>

namespace calmora {

// Where a one-line text field draws, selects and edits its text: a band as high as the font's size plus
// 4, centred vertically in the given rectangle. Without a font, or with a font of size 0, the rectangle
// itself.
class StyleTextFieldCell {
public:
    StyleTextFieldCell() = delete;

    static QRectF centeredRect(const QRectF& rect, const std::optional<QFont>& font);
    // The font's size in logical pixels (fonts here are set in pixels); 0 when it has none.
    static double fontSize(const QFont& font);
};

} // namespace calmora
