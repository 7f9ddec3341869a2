#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace calmora {

// A label in the pages' type scale: pixel size, weight and colour.
QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent = nullptr);
// Sets a label's text colour.
void setLabelColor(QLabel* label, const QColor& color);
// A filled, rounded background behind the widget. Children are not clipped, so the corners stay smooth;
// the content keeps clear of them through the layout's margins.
void paintCard(QWidget* widget, const QColor& color, double radius);

} // namespace calmora
