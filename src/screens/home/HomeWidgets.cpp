/*
 * Gives the pages their shared look: labels, card backgrounds, a centred column and green buttons.
 * Text colour is set through the widget's palette, while cards and buttons are shaped through
 * their ViewLayer. New widgets belong to the parent passed in.
 */
#include "screens/home/HomeWidgets.h"

#include "app/controls/GreenButton.h"
#include "app/style/ViewLayer.h"

#include <QLabel>
#include <QVBoxLayout>

namespace calmora {

QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Titles are shown letter for letter; markup in them is not interpreted.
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
    // Both text roles get the colour, so it holds whichever of them is used for drawing.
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

QVBoxLayout* centredColumn(QWidget* page, int width, int spacing)
{
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(32, 24, 32, 32);
    auto* column = new QWidget(page);
    column->setFixedWidth(width);
    // Spare height is split 1 to 2: of 300 spare pixels, 100 go above the column and 200 below.
    pageLayout->addStretch(1);
    pageLayout->addWidget(column, 0, Qt::AlignHCenter);
    pageLayout->addStretch(2);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

GreenButton* makeGreenButton(const QString& title, QWidget* parent)
{
    auto* button = new GreenButton(title, parent);
    ViewLayer::of(button)->setMasksToBounds(false);
    return button;
}

} // namespace calmora
