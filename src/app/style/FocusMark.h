#pragma once

#include <QPainter>
#include <QRectF>
#include <QWidget>

#include <algorithm>

class QColor;
class QPaintEvent;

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

// A standard button (a flat QPushButton, an auto-raised QToolButton) that also draws the focus mark, which
// the style leaves out on such buttons; round when the button is as high as it is wide.
template <class Button>
class FocusMarked : public Button {
public:
    using Button::Button;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Button::paintEvent(event);
        QPainter painter(this);
        const QRect bounds = this->rect();
        drawFocusMark(this, painter, bounds,
                      bounds.width() == bounds.height() ? bounds.width() / 2.0
                                                        : std::min(6, bounds.height() / 2));
    }
};

} // namespace calmora
