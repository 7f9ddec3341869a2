#include "app/style/AppStyle.h"

#include "app/style/Palette.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QMenu>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <optional>

namespace calmora {

namespace {

constexpr int kMenuIconSize = 24;

// An icon of Qt's common style pictures (PATTERN's %1 filled in with each size), read when first drawn.
class DeferredPngIcon final : public QIconEngine {
public:
    DeferredPngIcon(QString pattern, QList<int> sizes)
        : m_pattern(std::move(pattern)), m_sizes(std::move(sizes))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredPngIcon"); }
    QIconEngine* clone() const override { return new DeferredPngIcon(*this); }

private:
    const QIcon& icon()
    {
        if (!m_icon) {
            m_icon.emplace();
            for (const int size : m_sizes) {
                QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") +
                                        m_pattern.arg(size) + QStringLiteral(".png"),
                                    "png");
                // Named and not guessed: no image format plugin is asked.
                reader.setAutoDetectImageFormat(false);
                if (const QImage picture = reader.read(); !picture.isNull())
                    m_icon->addPixmap(QPixmap::fromImage(picture));
            }
        }
        return *m_icon;
    }

    QString m_pattern;
    QList<int> m_sizes;
    std::optional<QIcon> m_icon;
};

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

    // Every menu bar asks for its overflow arrows when it is made, and shows them only when its menus do
    // not fit. The arrows are Qt's own pictures, read as the PNGs they are once first drawn: read through
    // Qt at the start, they made the start's first image read load and try every image format plugin.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        const bool rightToLeft =
            option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        if (icon == SP_ToolBarHorizontalExtensionButton)
            return QIcon(new DeferredPngIcon(rightToLeft ? QStringLiteral("toolbar-ext-h-rtl-%1")
                                                         : QStringLiteral("toolbar-ext-h-%1"),
                                             {8, 16, 32}));
        if (icon == SP_ToolBarVerticalExtensionButton)
            return QIcon(new DeferredPngIcon(QStringLiteral("toolbar-ext-v-%1"), {5, 10, 20}));
        return QProxyStyle::standardIcon(icon, option, widget);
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
