#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace calmora {

// Reads the names of the signed-in user's blocklists in their display order, off the interface thread,
// and hands them to `done` on the thread of `context` (never once it has gone). No user, or a store that
// cannot be read, gives fewer or no names.
void loadBlocklistNames(QObject* context, std::function<void(QStringList names)> done);

} // namespace calmora
