/*
 * Outlines a focused widget with a rounded frame, in the palette's green unless the caller passes
 * a colour.
 */
#include "app/style/FocusMark.h"

#include "app/style/Palette.h"

namespace calmora {

namespace {

constexpr double kWidth = 2;

} // namespace

bool showsFocusMark(const QWidget* widget)
{
    // Qt sets this attribute on the window when focus moves by keyboard, so a click alone brings
    // no mark.
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusMark(const QWidget* widget, QPainter& painter, const QRectF& rect, double radius)
{
    drawFocusMark(widget, painter, rect, radius, Palette::green());
}

void drawFocusMark(const QWidget* widget, QPainter& painter, const QRectF& rect, double radius,
                   const QColor& color)
{
    if (!showsFocusMark(widget))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, kWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path; moving in by half its width keeps the stroke inside the rectangle.
    const double inset = kWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

} // namespace calmora
