/*
 * Collects the blocklist names in a background task and passes them to the caller's callback
 * through app::runThen.
 */
#include "screens/home/BlocklistNames.h"

#include "app/threads/RunThen.h"
#include "blocklists/BlocklistManager.h"
#include "records/User.h"

namespace calmora {

void loadBlocklistNames(QObject* context, std::function<void(QStringList names)> done)
{
    // Looked up before the task starts and captured by copy, so the task itself does not touch the
    // current user.
    const auto folder = User::current()->userFolder();
    app::runThen(
        context,
        [folder] {
            QStringList names;
            if (!folder)
                return names;
            BlocklistManager store(*folder, true);
            for (const auto& info : store.getBlocklistDisplayInfos())
                names.append(QString::fromStdString(info.name));
            return names;
        },
        [done = std::move(done)](QStringList names) { done(std::move(names)); });
}

} // namespace calmora
