#include "app/style/AppStyle.h"

#include "app/style/Palette.h"

#include <QApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

namespace calmora {

namespace {

constexpr int kMenuIconSize = 24;

// Fusion, with the menus' icons (the language menu's flags) at 24 pixels. Menus are drawn by the style
// alone: a style sheet rule for them would take the icon size back to the small default.
class ProgramStyle final : public QProxyStyle {
public:
    ProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_SmallIconSize && qobject_cast<const QMenu*>(widget))
            return kMenuIconSize;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QString css(const QColor& color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb)
                                : QStringLiteral("rgba(%1, %2, %3, %4)")
                                      .arg(color.red())
                                      .arg(color.green())
                                      .arg(color.blue())
                                      .arg(color.alpha());
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// The value of the "look" property that the sheet's rules match.
const char* lookName(Look look)
{
    switch (look) {
    case Look::link:
        return "link";
    case Look::picker:
        return "picker";
    case Look::outlined:
        return "outlined";
    case Look::frameless:
        break;
    }
    return "frameless";
}

} // namespace

QPalette darkPalette()
{
    QPalette palette;
    const auto all = [&palette](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::All, role, color);
    };
    all(QPalette::Window, Palette::windowBackground());
    all(QPalette::WindowText, Palette::buttonTitle());
    all(QPalette::Base, Palette::cardBackground());
    all(QPalette::AlternateBase, Palette::controlBackground());
    all(QPalette::Text, Palette::white());
    all(QPalette::PlaceholderText, Palette::secondaryText());
    all(QPalette::Button, Palette::controlBackground());
    all(QPalette::ButtonText, Palette::buttonTitle());
    all(QPalette::BrightText, Palette::white());
    all(QPalette::Highlight, Palette::green());
    all(QPalette::HighlightedText, Palette::white());
    all(QPalette::Link, Palette::green());
    all(QPalette::LinkVisited, Palette::green());
    all(QPalette::ToolTipBase, Palette::cardBackground());
    all(QPalette::ToolTipText, Palette::buttonTitle());
    // The bevel shades Fusion draws frames and focus marks with.
    all(QPalette::Light, Palette::controlBackground().lighter(150));
    all(QPalette::Midlight, Palette::controlBackground().lighter(125));
    all(QPalette::Mid, Palette::controlBackground());
    all(QPalette::Dark, Palette::cardBackground());
    all(QPalette::Shadow, Palette::windowBackground().darker(150));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, Palette::secondaryText());
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Palette::controlBackground());
    return palette;
}

QString appStyleSheet()
{
    return QStringLiteral(
               // Scroll bars: a slim light knob over the dark window, no arrows.
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"
               "QScrollBar::handle { background: %4; border-radius: 4px; margin: 1px; }"
               "QScrollBar::handle:hover { background: %5; }"
               "QScrollBar::handle:vertical { min-height: 24px; }"
               "QScrollBar::handle:horizontal { min-width: 24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
               "QToolTip { background: %1; color: %3; border: 1px solid %2; padding: 4px; }"
               // Check boxes: a rounded box that fills with the accent colour and a white tick.
               "QCheckBox { spacing: 8px; }"
               "QCheckBox::indicator { width: 16px; height: 16px; border-radius: 4px; border: 1px solid %6;"
               " background: %2; }"
               "QCheckBox::indicator:checked { border-color: %7; background: %7; image: "
               "url(:/style/check.svg); }"
               "QCheckBox::indicator:focus { border-color: %7; }"
               // The looks that setLook gives.
               "*[look=\"frameless\"] { border: none; background: transparent; }"
               "QPushButton[look=\"frameless\"] { padding: 0 4px; }"
               "QPushButton[look=\"link\"] { border: 1px solid transparent; background: transparent;"
               " padding: 2px 0px; }"
               "QPushButton[look=\"link\"]:focus { border-color: %7; border-radius: 4px; }"
               "QPushButton[look=\"outlined\"] { background: %1; color: %8; border: 1px solid %2;"
               " border-radius: 12px; padding: 0 16px; }"
               "QPushButton[look=\"outlined\"]:hover { border-color: %6; }"
               "QPushButton[look=\"outlined\"]:focus { border-color: %7; }"
               "QDateTimeEdit[look=\"picker\"] { background: %2; color: %3; border: 1px solid %2;"
               " padding: 0 8px 0 11px; selection-background-color: %7; selection-color: %8; }"
               "QDateTimeEdit[look=\"picker\"]:focus { border-color: %7; }"
               "QDateTimeEdit[look=\"picker\"]::drop-down { border: none; width: 32px; }"
               "QDateTimeEdit[look=\"picker\"]::down-arrow { image: url(:/style/chevron-down.svg);"
               " width: 12px; height: 12px; }"
               // The program's text fields paint their own rounded background (a ViewLayer); a style
               // sheet would otherwise fill a square one over it.
               "calmora--StyleTextField { background: transparent; }")
        .arg(css(Palette::cardBackground()), css(Palette::controlBackground()), css(Palette::buttonTitle()),
             css(withAlpha(Palette::white(), 115)), css(withAlpha(Palette::white(), 160)),
             css(Palette::secondaryText()), css(Palette::green()), css(Palette::white()));
}

void setLook(QWidget* widget, Look look)
{
    widget->setProperty("look", lookName(look));
    // The sheet matches properties when it polishes the widget: polish again one that was polished.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

void applyAppStyle()
{
    QApplication::setStyle(new ProgramStyle); // the application takes it
    QApplication::setPalette(darkPalette());
    qApp->setStyleSheet(appStyleSheet());
}

} // namespace calmora
