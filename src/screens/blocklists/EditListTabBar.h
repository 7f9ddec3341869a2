#pragma once

#include <QTabBar>

namespace calmora {

// The editor's row of tabs, Apps and Websites: a real tab bar, so the keyboard moves between its tabs
// with the arrow keys and assistive technology finds a page tab list with its page tabs and their
// selection. Drawn in the page's look: boxes with rounded top corners a few pixels apart, the selected
// one white with a green title, the others dim.
class EditListTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit EditListTabBar(QWidget* parent = nullptr);

    // The box of a tab as drawn, without the gap that follows it.
    QRect tabBox(int index) const;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace calmora
