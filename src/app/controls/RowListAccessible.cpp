/*
 * Gives item views marked by readAsRowList an accessible interface that is a flat list of rows. Qt
 * asks the factory for an interface, and the factory answers only for marked views. The list hands
 * out one part per row through m_rows, and each part reads its name, state and place from the
 * model and view at the moment it is asked, so no copy of the data can go stale.
 */
#include "app/controls/RowListAccessible.h"

#include "app/controls/AccessibleParts.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

namespace calmora {

namespace {

const char* const kMarker = "calmoraRowList";

// One row of the list, which has no widget of its own.
class RowAccessible final : public AccessiblePart {
public:
    RowAccessible(QAbstractItemView* view, int row) : m_view(view), m_row(row) {}

    // A row part keeps a fixed row number and can outlast its row or the view. With three rows
    // left, a part for row 3 is invalid; m_view turns null when the view is destroyed.
    bool isValid() const override { return m_view && m_view->model() && m_row < m_view->model()->rowCount(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessible::Role role() const override
    {
        return isHeading() ? QAccessible::Heading : QAccessible::ListItem;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return {};
        const QModelIndex index = m_view->model()->index(m_row, 0);
        const QString name = index.data(Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? index.data(Qt::DisplayRole).toString() : name;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            // Return before any use of m_view, which may be null here.
            state.invalid = true;
            return state;
        }
        const QRect shown = m_view->visualRect(m_view->model()->index(m_row, 0));
        state.focusable = !isHeading();
        state.focused = m_view->hasFocus() && m_view->currentIndex().row() == m_row;
        // visualRect is in viewport coordinates, so a row scrolled out of the viewport does not
        // intersect its rect and counts as invisible even though the view is shown.
        state.invisible = !m_view->isVisible() || !m_view->viewport()->rect().intersects(shown);
        state.disabled = !m_view->isEnabled();
        return state;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect shown = m_view->visualRect(m_view->model()->index(m_row, 0));
        return {m_view->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }

private:
    bool isHeading() const
    {
        return isValid() && m_view->model()->index(m_row, 0).data(kHeadingRowRole).toBool();
    }

    QPointer<QAbstractItemView> m_view;
    int m_row;
};

class RowListAccessible final : public QAccessibleWidget {
public:
    explicit RowListAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {}

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }

    QAccessibleInterface* child(int row) const override
    {
        if (row < 0 || row >= childCount())
            return nullptr;
        return m_rows.part(row, [&] { return new RowAccessible(view(), row); });
    }

    int indexOfChild(const QAccessibleInterface* child) const override { return m_rows.indexOf(child); }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Assistive technology asks with a screen point, while indexAt expects viewport
        // coordinates. A point below the last row gives an invalid index and so no child.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        return view()->hasFocus() && view()->currentIndex().isValid() ? child(view()->currentIndex().row())
                                                                      : nullptr;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    mutable AccessibleParts m_rows;
};

QAccessibleInterface* makeRowList(const QString&, QObject* object)
{
    auto* view = qobject_cast<QAbstractItemView*>(object);
    // Null leaves the object to the other factories, so an unmarked view keeps Qt's own interface.
    if (!view || !view->property(kMarker).toBool())
        return nullptr;
    return new RowListAccessible(view);
}

} // namespace

void readAsRowList(QAbstractItemView* view)
{
    // The initializer runs on the first call only; later calls just mark their view.
    static const bool installed = [] {
        QAccessible::installFactory(&makeRowList);
        return true;
    }();
    Q_UNUSED(installed);
    view->setProperty(kMarker, true);
}

} // namespace calmora
