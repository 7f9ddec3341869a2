/*
 * Lays out and paints the editor's tabs as boxes of one fixed size, while selection and input stay
 * with QTabBar. The gap between boxes is part of the tab's size in tabSizeHint and is taken off
 * again by tabBox, so painting and layout must share the same constants.
 */
#include "screens/blocklists/EditListTabBar.h"

#include "app/controls/PageTabsAccessible.h"
#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "screens/common/PageLook.h"

#include <QPainter>
#include <QPainterPath>

namespace calmora {

namespace {

constexpr QSize kTabBoxSize(150, 41);
constexpr int kTabGap = 4;
constexpr double kCornerRadius = 12;
constexpr double kFocusWidth = 2;
constexpr int kTitleMargin = 10;

// A box with rounded top corners and a square foot, which stands on the content below.
QPainterPath tabShape(const QRectF& box)
{
    QPainterPath shape;
    shape.moveTo(box.bottomLeft());
    shape.lineTo(box.left(), box.top() + kCornerRadius);
    // Qt counts angles counter-clockwise from three o'clock, so starting at 180 and sweeping -90
    // runs from the left edge over to the top. The rectangle bounds the whole circle, hence 24
    // pixels for a radius of 12.
    shape.arcTo(QRectF(box.topLeft(), QSizeF(2 * kCornerRadius, 2 * kCornerRadius)), 180, -90);
    shape.lineTo(box.right() - kCornerRadius, box.top());
    shape.arcTo(QRectF(QPointF(box.right() - 2 * kCornerRadius, box.top()),
                       QSizeF(2 * kCornerRadius, 2 * kCornerRadius)),
                90, -90);
    shape.lineTo(box.bottomRight());
    shape.closeSubpath();
    return shape;
}

} // namespace

EditListTabBar::EditListTabBar(QWidget* parent) : QTabBar(parent)
{
    setDrawBase(false);
    // Tabs keep their hinted size instead of being stretched over the bar, as the fixed boxes of
    // tabBox expect.
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
    setCursor(Qt::PointingHandCursor);
    setFont(pageFont(15, QFont::DemiBold));
    setFocusPolicy(Qt::TabFocus);
    readAsPageTabs(this);
}

QRect EditListTabBar::tabBox(int index) const
{
    const QRect tab = tabRect(index);
    // Only the position comes from the layout: a tab 154 wide is drawn 150 wide.
    return {tab.topLeft(), kTabBoxSize};
}

QSize EditListTabBar::tabSizeHint(int index) const
{
    // Every tab but the last carries the gap to the next one.
    return {kTabBoxSize.width() + (index < count() - 1 ? kTabGap : 0), kTabBoxSize.height()};
}

QSize EditListTabBar::minimumTabSizeHint(int index) const
{
    // Equal minimum and preferred sizes leave no room for shrinking a tab below its drawn box.
    return tabSizeHint(index);
}

void EditListTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    for (int index = 0; index < count(); ++index) {
        const bool selected = index == currentIndex();
        const QRect box = tabBox(index);
        painter.fillPath(tabShape(box), selected ? Palette::white() : Palette::controlBackground());
        painter.setPen(selected ? Palette::green() : Palette::inactiveTabTitle());
        const QRect titleBox = box.adjusted(kTitleMargin, 0, -kTitleMargin, 0);
        painter.drawText(titleBox, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(tabText(index), elideMode(), titleBox.width()));
        // The keyboard's mark follows the selected tab, the one the arrow keys move from.
        if (selected && showsFocusMark(this)) {
            // A stroke is centred on its path, so a 2-pixel pen is moved in by 1 to stay inside
            // the box.
            const double inset = kFocusWidth / 2;
            painter.strokePath(tabShape(QRectF(box).adjusted(inset, inset, -inset, -inset)),
                               QPen(Palette::green(), kFocusWidth));
        }
    }
}

} // namespace calmora
