// The schedule phase of a synchronisation pass: schedules are matched by uuid and the copy with the
// later update time wins; deletions here are soft, so a deletion can be told from a schedule the web
// API never had, and a schedule the web API held and lost (deleted on another device) is deleted here
// rather than uploaded again.
#include "network/DataSynchronizer.h"

#include "network/AccessRefused.h"
#include "network/ServerRequest.h"
#include "network/UpdateTimeOrder.h"
#include "network/WebHeldSchedules.h"
#include "network/WebRequestOutcome.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"

#include <algorithm>
#include <optional>
#include <set>

namespace calmora {

namespace {

// Gives the first match, or null when the uuid is absent. The pointer leads into the caller's
// vector, so it holds only while that vector is alive and unchanged.
const SessionSchedule* findByUuid(const std::vector<SessionSchedule>& schedules, const std::string& uuid)
{
    const auto found = std::find_if(schedules.begin(), schedules.end(),
                                    [&](const SessionSchedule& schedule) { return schedule.uuid == uuid; });
    return found == schedules.end() ? nullptr : &*found;
}

} // namespace

void DataSynchronizer::synchronizeSchedules(const std::string& userId, const std::string& accessToken)
{
    runPhase([&] { reconcileSchedules(userId, accessToken); }, numDownloadedSchedules,
             &SyncNotifier::notifyScheduleChanged);
}

void DataSynchronizer::reconcileSchedules(const std::string& userId, const std::string& accessToken)
{
    ServerRequest& web = server();
    std::string failure;
    const auto remote = runWebRequest([&] { return web.fetchSchedules(accessToken, std::nullopt); }, failure);
    // A failed fetch must end the phase here: taken as an empty list, it would make each unchanged
    // schedule the web API once held look deleted elsewhere, and it would be deleted on this side
    // too.
    if (!remote)
        return;

    WebHeldSchedules held(User::userFolderFor(userId).value_or(""),
                          [this](const std::string& line) { log(line); });
    // What was learnt before a refusal is still true of the web API, so it is saved before the
    // exception goes on to the caller.
    try {
        reconcileSchedulesWith(*remote, held, userId, accessToken);
    } catch (const AccessRefused&) {
        held.save();
        throw;
    }
    held.save();
}

// Works in a fixed order: downloads, deletions sent to the web API, pruning of the remembered
// uuids, uploads. The first failed request ends the pass; steps already done stay done, and the
// caller still saves what was remembered.
void DataSynchronizer::reconcileSchedulesWith(const std::vector<SessionSchedule>& remote,
                                              WebHeldSchedules& held, const std::string& userId,
                                              const std::string& accessToken)
{
    ServerRequest& web = server();
    std::string failure;
    SessionScheduleManager reader(userId, true);
    std::optional<SessionScheduleManager> writer;
    // Opened at the first change, so a pass that changes nothing here never creates the writer.
    const auto writable = [&]() -> SessionScheduleManager& {
        if (!writer)
            writer.emplace(userId, false);
        return *writer;
    };

    std::vector<SessionSchedule> inserts;
    std::vector<SessionSchedule> updates;
    for (const SessionSchedule& schedule : remote) {
        // Noted for each remote schedule, whichever copy wins, so that a later pass can tell "held
        // and lost" from "never had".
        held.remember(schedule.uuid, schedule.updateTime);
        if (const auto local = reader.findSchedule(schedule.uuid)) {
            if (isLater(schedule.updateTime, local->updateTime)) {
                log("update schedule " + schedule.uuid);
                updates.push_back(schedule);
            }
        } else if (reader.containsSchedule(schedule.uuid)) {
            // A stored row that cannot be read is left alone rather than counted as missing.
            continue;
        } else {
            log("new schedule " + schedule.uuid);
            inserts.push_back(schedule);
        }
    }

    if (!inserts.empty() || !updates.empty()) {
        for (const SessionSchedule& schedule : inserts)
            writable().insert(schedule);
        for (const SessionSchedule& schedule : updates)
            writable().update(schedule);
        numDownloadedSchedules = static_cast<int>(inserts.size() + updates.size());
    }

    for (const SessionSchedule& deleted : reader.deletedSchedules()) {
        const SessionSchedule* theirs = findByUuid(remote, deleted.uuid);
        // A deletion is sent only if it is the later event: deleted at 12:00 against a web copy of
        // 11:00 goes out, against one of 13:00 it does not. With no web copy there is nothing to
        // delete.
        if (!theirs || !isLater(deleted.updateTime, theirs->updateTime))
            continue;
        log("delete schedule " + deleted.uuid);
        if (!runWebRequest([&] { web.deleteSchedule(accessToken, deleted.uuid); }, failure))
            return;
        held.forget(deleted.uuid);
        ++numDeletedSchedules;
    }

    const auto active = reader.activeSchedules();
    std::set<std::string> stillKnown;
    for (const SessionSchedule& schedule : remote)
        stillKnown.insert(schedule.uuid);
    for (const SessionSchedule& schedule : active)
        stillKnown.insert(schedule.uuid);
    // Active schedules missing from the web API must stay remembered, because the loop below asks
    // when they were last seen there. Uuids in neither list are dropped.
    held.keepOnly(stillKnown);

    for (const SessionSchedule& mine : active) {
        const SessionSchedule* theirs = findByUuid(remote, mine.uuid);
        if (!theirs) {
            // Held there before and gone now, unchanged here since: another device deleted it.
            if (const auto seen = held.lastSeen(mine.uuid); seen && !isLater(mine.updateTime, *seen)) {
                log("schedule deleted elsewhere " + mine.uuid);
                writable().markDeleted(mine.uuid);
                held.forget(mine.uuid);
                // Counted as a download because it changes the local store; this is the counter
                // handed to runPhase with the schedule notification.
                ++numDownloadedSchedules;
                continue;
            }
            log("upload new schedule " + mine.uuid);
            if (!runWebRequest([&] { web.createSchedule(accessToken, mine); }, failure))
                return;
        } else if (isLater(mine.updateTime, theirs->updateTime)) {
            log("upload updated schedule " + mine.uuid);
            if (!runWebRequest([&] { web.updateSchedule(accessToken, mine); }, failure))
                return;
        } else {
            continue;
        }
        // Reached only after an accepted upload. The time sent becomes the one a later pass
        // compares with if the schedule has gone from the web API.
        held.remember(mine.uuid, mine.updateTime);
        ++numUploadedSchedules;
    }
}

} // namespace calmora
