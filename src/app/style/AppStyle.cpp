#include "app/style/AppStyle.h"

#include "app/style/Palette.h"

#include <QApplication>
#include <QStyleFactory>

namespace calmora {

namespace {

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
               // Menus: the card colour with a thin edge, roomy rows, the control colour under the pointer.
               "QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px; }"
               "QMenu::item { color: %3; padding: 6px 20px 6px 12px; border-radius: 6px; }"
               "QMenu::item:selected { background: %2; }"
               "QMenu::item:disabled { color: %4; }"
               "QMenu::icon { padding-left: 8px; }"
               "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }"
               // Scroll bars: a slim light knob over the dark window, no arrows.
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"
               "QScrollBar::handle { background: %5; border-radius: 4px; margin: 1px; }"
               "QScrollBar::handle:hover { background: %6; }"
               "QScrollBar::handle:vertical { min-height: 24px; }"
               "QScrollBar::handle:horizontal { min-width: 24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
               "QToolTip { background: %1; color: %3; border: 1px solid %2; padding: 4px; }"
               // The program's text fields paint their own rounded background (a ViewLayer); a style
               // sheet would otherwise fill a square one over it.
               "calmora--StyleTextField { background: transparent; }")
        .arg(css(Palette::cardBackground()), css(Palette::controlBackground()), css(Palette::buttonTitle()),
             css(Palette::secondaryText()), css(withAlpha(Palette::white(), 115)),
             css(withAlpha(Palette::white(), 160)));
}

void applyAppStyle()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
    qApp->setStyleSheet(appStyleSheet());
}

} // namespace calmora
