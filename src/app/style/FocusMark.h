#pragma once

#include <QRectF>

class QColor;
class QPainter;
class QWidget;

namespace calmora {

// Whether the widget shows that it has the keyboard focus: it has the focus and the keyboard put it there
// (a click gives focus without a mark, as the style does for its own controls).
bool showsFocusMark(const QWidget* widget);

// The focus mark of the program's own painted controls: an outline of the rounded rectangle in the
// accent colour (or `color`, on a control that is itself the accent), drawn only while showsFocusMark.
// Call it last in a paintEvent.
void drawFocusMark(const QWidget* widget, QPainter& painter, const QRectF& rect, double radius = 6);
void drawFocusMark(const QWidget* widget, QPainter& painter, const QRectF& rect, double radius,
                   const QColor& color);

} // namespace calmora
