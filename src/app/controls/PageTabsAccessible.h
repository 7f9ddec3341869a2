#pragma once

class QButtonGroup;
class QTabBar;
class QWidget;

namespace calmora {

// Makes assistive technology read a row of the program's own tabs as a page tab list whose page tabs
// carry their selection: the selected tab is selected (and focused while it has the keyboard), every tab
// is selectable and selects itself by its press action, and a list without a name of its own reads as
// its selected tab. Call it once the tabs exist.

// A tab bar. Qt's own interface of a tab bar reports no selection, and lists its hidden scroll buttons as
// further children.
void readAsPageTabs(QTabBar* tabs);

// Checkable buttons of an exclusive group, all children of `list`: the checked one is the selected tab.
// Qt reads such buttons as check boxes, checked or not, with their image and label as children.
void readAsPageTabs(QWidget* list, QButtonGroup* tabs);

} // namespace calmora
