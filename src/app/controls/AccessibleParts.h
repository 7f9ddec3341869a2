#pragma once

#include <QAccessible>
#include <QHash>

namespace calmora {

// A part of a widget with no widget and no parts of its own.
class AccessiblePart : public QAccessibleInterface {
public:
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
};

// The interfaces of the parts of a widget that have no widget of their own (the tabs of a tab bar, the
// rows of a list), made on first request and kept in Qt's registry, which owns them; they go with the
// widget's interface that holds this.
class AccessibleParts {
public:
    AccessibleParts() = default;
    AccessibleParts(const AccessibleParts&) = delete;
    AccessibleParts& operator=(const AccessibleParts&) = delete;
    ~AccessibleParts()
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The part at `index`, made by `make` the first time.
    template <class Make>
    QAccessibleInterface* part(int index, Make make)
    {
        if (const auto id = m_ids.value(index))
            return QAccessible::accessibleInterface(id);
        QAccessibleInterface* made = make();
        m_ids.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int indexOf(const QAccessibleInterface* part) const
    {
        for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == part)
                return it.key();
        }
        return -1;
    }

private:
    QHash<int, QAccessible::Id> m_ids;
};

} // namespace calmora
