#pragma once

#include <QKeyEvent>

namespace calmora {

// The keys that act on the control with the focus as a click would: Space, Return and Enter (a held key
// acts once).
inline bool isActivationKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return !event.isAutoRepeat();
    default:
        return false;
    }
}

} // namespace calmora
