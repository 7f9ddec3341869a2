/*
 * Makes tab bars and groups of buttons read as page tab lists to assistive technology. The two
 * readAsPageTabs functions install one factory and mark the widgets with dynamic properties; when
 * Qt later asks for a widget's interface, makePageTabs picks the class by the marker it finds. The
 * tabs of a bar have no widget, so their interfaces are made on demand and kept through
 * AccessibleParts, while buttons use the interfaces Qt keeps for them. Both lists take a missing
 * name from their selected child, and both kinds of tab build their state through pageTabState.
 */
#include "app/controls/PageTabsAccessible.h"

#include "app/controls/AccessibleParts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QPointer>
#include <QTabBar>

namespace calmora {

namespace {

// Names of the dynamic properties that readAsPageTabs sets and makePageTabs looks for. The list's
// property holds its button group; the other two hold true.
const char* const kTabBarMarker = "calmoraPageTabs";
const char* const kListMarker = "calmoraPageTabList";
const char* const kButtonMarker = "calmoraPageTab";

// What every page tab tells, whichever control draws it.
QAccessible::State pageTabState(bool selected, bool focused, bool visible, bool enabled)
{
    QAccessible::State state;
    state.selectable = true;
    state.selected = selected;
    state.focusable = true;
    state.focused = focused;
    state.invisible = !visible;
    state.disabled = !enabled;
    return state;
}

// One tab of a tab bar, which has no widget of its own.
class TabBarTabAccessible final : public AccessiblePart, public QAccessibleActionInterface {
public:
    TabBarTabAccessible(QTabBar* tabs, int index) : m_tabs(tabs), m_index(index) {}

    // The pointer turns null when the bar is destroyed, and the index falls out of range when tabs
    // are removed. The index is a position: after an earlier tab is removed, this interface
    // describes the tab that moved into its place.
    bool isValid() const override { return m_tabs && m_index < m_tabs->count(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_tabs); }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name: {
            // A name set for accessibility wins over the visible text.
            const QString name = m_tabs->accessibleTabName(m_index);
            return name.isEmpty() ? m_tabs->tabText(m_index) : name;
        }
        case QAccessible::Description:
            return m_tabs->tabToolTip(m_index);
        default:
            return {};
        }
    }

    QAccessible::State state() const override
    {
        if (!isValid()) {
            QAccessible::State state;
            state.invalid = true;
            return state;
        }
        // The keyboard focus belongs to the bar as a whole, so only its current tab can count as
        // focused.
        const bool current = m_index == m_tabs->currentIndex();
        return pageTabState(current, current && m_tabs->hasFocus(),
                            m_tabs->isVisible() && m_tabs->isTabVisible(m_index),
                            m_tabs->isEnabled() && m_tabs->isTabEnabled(m_index));
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tab = m_tabs->tabRect(m_index);
        // tabRect is relative to the bar, while accessibility expects screen coordinates.
        return {m_tabs->mapToGlobal(tab.topLeft()), tab.size()};
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt finds the press action through this cast; without it the tab could be read but not
        // pressed.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            m_tabs->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_tabs;
    int m_index;
};

// One checkable button of a group: the whole tab, its image and label read through its name.
class ButtonTabAccessible final : public QAccessibleWidget {
public:
    explicit ButtonTabAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    // Reporting no children hides the widgets inside the button, so the tab is read as one item.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        // The base class does not look at the button's own text, so it serves as the name when no
        // accessible name is set.
        if (kind == QAccessible::Name && text.isEmpty())
            text = button()->text();
        return text;
    }

    QAccessible::State state() const override
    {
        // Replaces the base state instead of adding to it, so a checked button is told as selected
        // and not as checked.
        return pageTabState(button()->isChecked(), button()->hasFocus(), button()->isVisible(),
                            button()->isEnabled());
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// The list: its tabs and nothing else. Without a name of its own, it reads as its selected tab.
class PageTabListAccessible : public QAccessibleWidget {
public:
    explicit PageTabListAccessible(QWidget* list) : QAccessibleWidget(list, QAccessible::PageTabList) {}

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) {
            // With no tab selected the index is -1, child returns null and the name stays empty.
            if (QAccessibleInterface* selected = child(selectedTab()))
                text = selected->text(QAccessible::Name);
        }
        return text;
    }

protected:
    virtual int selectedTab() const = 0;
};

class TabBarAccessible final : public PageTabListAccessible {
public:
    explicit TabBarAccessible(QTabBar* tabs) : PageTabListAccessible(tabs) {}

    int childCount() const override { return tabs()->count(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= tabs()->count())
            return nullptr;
        // Repeated requests for an index return the same interface, so its identity holds between
        // calls.
        return m_parts.part(index, [&] { return new TabBarTabAccessible(tabs(), index); });
    }

    int indexOfChild(const QAccessibleInterface* child) const override { return m_parts.indexOf(child); }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const int index = tabs()->tabAt(tabs()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        // The bar holds the real focus, so the current tab is named here as the part that has it.
        return tabs()->hasFocus() ? child(tabs()->currentIndex()) : nullptr;
    }

protected:
    int selectedTab() const override { return tabs()->currentIndex(); }

private:
    QTabBar* tabs() const { return static_cast<QTabBar*>(widget()); }

    // Mutable because child() is const but stores each part it makes.
    mutable AccessibleParts m_parts;
};

// A list of buttons reads its buttons in the group's order, whatever else the widget holds.
class ButtonListAccessible final : public PageTabListAccessible {
public:
    ButtonListAccessible(QWidget* list, QButtonGroup* group) : PageTabListAccessible(list), m_group(group) {}

    // The group may be destroyed before the list; the list then has no children.
    int childCount() const override { return m_group ? int(m_group->buttons().size()) : 0; }

    QAccessibleInterface* child(int index) const override
    {
        if (!m_group || index < 0 || index >= m_group->buttons().size())
            return nullptr;
        // Each button is a widget, so Qt creates and owns its interface, and the look-up reaches
        // makePageTabs through the button's marker.
        return QAccessible::queryAccessibleInterface(m_group->buttons().at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A child that is not a button casts to null, which is not in the group and gives -1.
        return m_group && child
                   ? int(m_group->buttons().indexOf(qobject_cast<QAbstractButton*>(child->object())))
                   : -1;
    }

protected:
    int selectedTab() const override
    {
        // With nothing checked, the search is for null and gives -1.
        return m_group ? int(m_group->buttons().indexOf(m_group->checkedButton())) : -1;
    }

private:
    QPointer<QButtonGroup> m_group;
};

// The class name is ignored, since the markers alone decide. Null for an unmarked object lets Qt
// go on to its other factories.
QAccessibleInterface* makePageTabs(const QString&, QObject* object)
{
    if (auto* tabs = qobject_cast<QTabBar*>(object); tabs && tabs->property(kTabBarMarker).toBool())
        return new TabBarAccessible(tabs);
    if (auto* button = qobject_cast<QAbstractButton*>(object);
        button && button->property(kButtonMarker).toBool())
        return new ButtonTabAccessible(button);
    if (auto* list = qobject_cast<QWidget*>(object)) {
        if (auto* group = list->property(kListMarker).value<QButtonGroup*>())
            return new ButtonListAccessible(list, group);
    }
    return nullptr;
}

void installFactory()
{
    // The static initialiser runs once, however many lists are marked.
    static const bool installed = [] {
        QAccessible::installFactory(&makePageTabs);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// Call this before the bar's interface is first asked for: Qt keeps an interface once made, and
// this function does not drop one.
void readAsPageTabs(QTabBar* tabs)
{
    installFactory();
    tabs->setProperty(kTabBarMarker, true);
}

// Fill the group first, because only the buttons in it at this moment are marked. The connection
// below has the list as its context and ends with it.
void readAsPageTabs(QWidget* list, QButtonGroup* tabs)
{
    installFactory();
    list->setProperty(kListMarker, QVariant::fromValue(tabs));
    for (QAbstractButton* button : tabs->buttons()) {
        // Marked before the look-up below, so a button that had no interface yet gets its tab
        // interface there and keeps it.
        button->setProperty(kButtonMarker, true);
        // A button that told of a change (its text, say) has its interface already; it goes, so the next
        // look-up reads the button as a tab.
        QAccessibleInterface* known = QAccessible::queryAccessibleInterface(button);
        if (known && known->role() != QAccessible::PageTab)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    }
    // A checked button tells of its checked state; a page tab tells of its selection instead.
    QObject::connect(tabs, &QButtonGroup::buttonToggled, list, [](QAbstractButton* button, bool) {
        // With no assistive technology listening, the event is not built.
        if (!QAccessible::isActive())
            return;
        // The bit says that the selection changed, not what it is now, so the same event serves
        // the button switched on and the one switched off; the new value is read from state().
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    });
}

} // namespace calmora
