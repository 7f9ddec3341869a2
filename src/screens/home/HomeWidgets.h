#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

namespace calmora {

class GreenButton;

// A label in the pages' type scale: pixel size, weight and colour.
QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent = nullptr);
// Sets a label's text colour.
void setLabelColor(QLabel* label, const QColor& color);
// A filled, rounded background behind the widget. Children are not clipped, so the corners stay smooth;
// the content keeps clear of them through the layout's margins.
void paintCard(QWidget* widget, const QColor& color, double radius);

// The page's content as one column of the given width, centred across the page and a little above its
// middle; returns the column's layout.
QVBoxLayout* centredColumn(QWidget* page, int width, int spacing);

// A green action button whose rounded corners stay smooth: its layer paints them, no mask cuts them.
GreenButton* makeGreenButton(const QString& title, QWidget* parent);

} // namespace calmora
