/*
 * Gives marked tab bars an accessibility tree of their own: one interface for the bar, and below
 * it one for each tab. readAsPageTabs() installs a factory and marks the bar; when Qt later asks
 * for the bar's interface, the factory answers for marked bars only. The bar's interface creates
 * tab interfaces on demand and keeps their registry ids, while each tab interface reads its name,
 * state and position from the live bar. The mark has to be set before Qt first creates the bar's
 * interface, because Qt keeps the one it has.
 */
#include "screens/blocklists/PageTabsAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTabBar>

namespace calmora {

namespace {

const char* const kMarker = "calmoraPageTabs";

// One tab of the bar.
class PageTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PageTabAccessible(QTabBar* tabs, int index) : m_tabs(tabs), m_index(index) {}

    // The interface stands for a position, not for a certain tab. It turns invalid when the bar is
    // destroyed, as the QPointer then reads null, or when the bar no longer has a tab at that
    // index.
    bool isValid() const override { return m_tabs && m_index < m_tabs->count(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_tabs); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name: {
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
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const bool current = m_index == m_tabs->currentIndex();
        state.selectable = true;
        state.selected = current;
        state.focusable = true;
        // The bar holds the keyboard focus as one widget, so focus is reported on its current tab
        // alone.
        state.focused = current && m_tabs->hasFocus();
        state.invisible = !m_tabs->isVisible() || !m_tabs->isTabVisible(m_index);
        state.disabled = !m_tabs->isEnabled() || !m_tabs->isTabEnabled(m_index);
        return state;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tab = m_tabs->tabRect(m_index);
        // tabRect() is relative to the bar, while accessibility rectangles are in screen
        // coordinates.
        return {m_tabs->mapToGlobal(tab.topLeft()), tab.size()};
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The action base is a second base class with its own address inside the object. A void
        // pointer can't be adjusted afterwards, so the cast has to happen here.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Goes through the bar's own selection, so its currentChanged signal reports the switch to
        // whatever listens.
        if (name == pressAction() && isValid())
            m_tabs->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_tabs;
    int m_index;
};

// The bar: its tabs and nothing else.
class PageTabListAccessible final : public QAccessibleWidget {
public:
    explicit PageTabListAccessible(QTabBar* tabs) : QAccessibleWidget(tabs, QAccessible::PageTabList) {}
    ~PageTabListAccessible() override
    {
        // Removes each tab interface from Qt's registry and deletes it; the ids kept here are the
        // only record of which ones belong to this bar.
        for (const QAccessible::Id id : std::as_const(m_tabIds))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Hidden tabs are counted too, which keeps child numbers equal to tab indexes; such a tab
    // reports itself as invisible.
    int childCount() const override { return tabs()->count(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= tabs()->count())
            return nullptr;
        // A tab's interface is made at the first request and found by its id afterwards. value()
        // gives 0 for an index not stored yet, and Qt hands out no id of 0.
        if (const auto id = m_tabIds.value(index))
            return QAccessible::accessibleInterface(id);
        // Qt's registry owns the interface from here on; the bar's interface removes it when it goes.
        auto* tab = new PageTabAccessible(tabs(), index);
        m_tabIds.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_tabIds.cbegin(); it != m_tabIds.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point comes in screen coordinates; tabAt() wants the bar's own and gives -1 where
        // there is no tab.
        const int index = tabs()->tabAt(tabs()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        // An empty bar has the current index -1, which child() answers with null.
        return tabs()->hasFocus() ? child(tabs()->currentIndex()) : nullptr;
    }

    // Without a name of its own, the bar reads as its selected tab.
    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        // The index check matters because child() would return null for -1, and text() is called
        // on its result at once.
        if (kind == QAccessible::Name && text.isEmpty() && tabs()->currentIndex() >= 0)
            text = child(tabs()->currentIndex())->text(QAccessible::Name);
        return text;
    }

private:
    QTabBar* tabs() const { return static_cast<QTabBar*>(widget()); }

    // Tab index to registry id; mutable because the const child() fills it.
    mutable QHash<int, QAccessible::Id> m_tabIds;
};

QAccessibleInterface* makePageTabList(const QString&, QObject* object)
{
    // Null declines the object, so an unmarked tab bar or another widget gets its interface
    // elsewhere. The class name is ignored, as the cast and the mark decide.
    auto* tabs = qobject_cast<QTabBar*>(object);
    if (!tabs || !tabs->property(kMarker).toBool())
        return nullptr;
    return new PageTabListAccessible(tabs);
}

} // namespace

void readAsPageTabs(QTabBar* tabs)
{
    // The initializer runs on the first call only, so one factory serves every bar marked later.
    static const bool installed = [] {
        QAccessible::installFactory(&makePageTabList);
        return true;
    }();
    Q_UNUSED(installed);
    tabs->setProperty(kMarker, true);
}

} // namespace calmora
