#include "screens/home/HomeWidgets.h"

#include "app/style/ViewLayer.h"

#include <QLabel>

namespace calmora {

QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Text, color);
    label->setPalette(colours);
}

void paintCard(QWidget* widget, const QColor& color, double radius)
{
    ViewLayer* layer = ViewLayer::of(widget);
    layer->setBackgroundColor(color);
    layer->setCornerRadius(radius);
    layer->setMasksToBounds(false);
}

} // namespace calmora
