#pragma once

#include <QObject>
#include <QPointer>

#include <concepts>

namespace calmora {

// A delegate held weakly: a control never keeps its page alive, and a page that is gone is no delegate.
// The delegate is a QObject (a page) that implements the protocol.
template <class Protocol>
class WeakDelegate {
public:
    template <class Delegate>
    requires std::derived_from<Delegate, QObject> && std::derived_from<Delegate, Protocol>
    void set(Delegate* delegate)
    {
        m_object = delegate;
        m_protocol = delegate;
    }
    void clear()
    {
        m_object = nullptr;
        m_protocol = nullptr;
    }
    // The delegate while it lives; null when none was set or it is gone.
    Protocol* get() const { return m_object ? m_protocol : nullptr; }

private:
    QPointer<QObject> m_object;
    Protocol* m_protocol = nullptr;
};

} // namespace calmora
