// The blocklist phase of a synchronisation pass: blocklists are matched by uuid and the copy with the
// later update time wins. Nothing is deleted on either side, built-in blocklists the user never saved
// stay out, and the exception list is never sent.
#include "network/DataSynchronizer.h"

#include "blocklists/BlocklistManager.h"
#include "network/ServerRequest.h"
#include "network/UpdateTimeOrder.h"
#include "network/WebRequestOutcome.h"

#include <algorithm>

namespace calmora {

void DataSynchronizer::synchronizeBlocklists(const std::string& accessToken, const std::string& userFolder)
{
    runPhase([&] { reconcileBlocklists(accessToken, userFolder); }, numDownloadedBlocklists,
             &SyncNotifier::notifyBlocklistChanged);
}

void DataSynchronizer::reconcileBlocklists(const std::string& accessToken, const std::string& userFolder)
{
    if (userFolder.empty())
        return;
    ServerRequest& web = server();
    std::string failure;
    const auto remote =
        runWebRequest([&] { return web.fetchBlocklists(accessToken, std::nullopt); }, failure);
    if (!remote) {
        log("syncBlocklist failed: " + failure);
        return;
    }

    BlocklistManager store(userFolder, false);
    const std::vector<std::string> storedUuids = store.listBlocklists(false);
    const auto isStored = [&](const std::string& uuid) {
        return std::find(storedUuids.begin(), storedUuids.end(), uuid) != storedUuids.end();
    };

    for (const BlocklistPtr& theirs : *remote) {
        if (!theirs)
            continue;
        if (const BlocklistPtr ours = store.getBlocklist(theirs->uuid, false)) {
            if (isLater(theirs->updateTime, ours->updateTime)) {
                log("update blocklist " + theirs->uuid);
                store.updateBlocklist(*theirs);
                ++numDownloadedBlocklists;
            }
        } else if (!isStored(theirs->uuid)) {
            log("new blocklist " + theirs->uuid);
            store.addBlocklist(*theirs);
            ++numDownloadedBlocklists;
        }
        // Otherwise the stored row cannot be read: it is left out of the pass.
    }

    // After the downloads, so the list holds what was just stored (and finds it equal).
    for (const std::string& uuid : store.listBlocklists(false)) {
        // A row that cannot be read is left out: sending a built-in default or an empty blocklist in
        // its place would overwrite the user's real blocklist on the web API.
        const BlocklistPtr ours = store.getBlocklist(uuid, false);
        if (!ours)
            continue;
        const auto theirs = std::find_if(remote->begin(), remote->end(), [&](const BlocklistPtr& blocklist) {
            return blocklist && blocklist->uuid == uuid;
        });
        if (theirs == remote->end())
            log("upload new blocklist " + uuid);
        else if (isLater(ours->updateTime, (*theirs)->updateTime))
            log("upload updated blocklist " + uuid);
        else
            continue;

        if (!runWebRequest([&] { web.uploadBlocklist(accessToken, *ours); }, failure)) {
            log("syncBlocklist failed: " + failure);
            return;
        }
        ++numUploadedBlocklists;
    }
}

} // namespace calmora
