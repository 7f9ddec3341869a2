#pragma once

class QTabBar;

namespace calmora {

// Makes assistive technology read a tab bar of the program's own as a page tab list whose page tabs
// carry their selection: the selected tab is selected (and focused while the bar has the keyboard), every
// tab is selectable and selects itself by its press action. Qt's own interface of a tab bar reports no
// selection, and lists its hidden scroll buttons as further children. Call it once the bar exists.
void readAsPageTabs(QTabBar* tabs);

} // namespace calmora
