// The schedule phase of a synchronisation pass: schedules are matched by uuid and the copy with the
// later update time wins; deletions here are soft, so a deletion can be told from a schedule the web
// API never had.
#include "network/DataSynchronizer.h"

#include "network/ServerRequest.h"
#include "network/UpdateTimeOrder.h"
#include "network/WebRequestOutcome.h"
#include "records/SessionScheduleManager.h"

#include <algorithm>

namespace calmora {

namespace {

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
    if (!remote)
        return;

    SessionScheduleManager reader(userId, true);
    std::vector<SessionSchedule> inserts;
    std::vector<SessionSchedule> updates;
    for (const SessionSchedule& schedule : *remote) {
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
        SessionScheduleManager writer(userId, false);
        for (const SessionSchedule& schedule : inserts)
            writer.insert(schedule);
        for (const SessionSchedule& schedule : updates)
            writer.update(schedule);
        numDownloadedSchedules = static_cast<int>(inserts.size() + updates.size());
    }

    for (const SessionSchedule& deleted : reader.deletedSchedules()) {
        const SessionSchedule* theirs = findByUuid(*remote, deleted.uuid);
        if (!theirs || !isLater(deleted.updateTime, theirs->updateTime))
            continue;
        log("delete schedule " + deleted.uuid);
        if (!runWebRequest([&] { web.deleteSchedule(accessToken, deleted.uuid); }, failure))
            return;
        ++numDeletedSchedules;
    }

    for (const SessionSchedule& active : reader.activeSchedules()) {
        const SessionSchedule* theirs = findByUuid(*remote, active.uuid);
        if (!theirs) {
            log("upload new schedule " + active.uuid);
            if (!runWebRequest([&] { web.createSchedule(accessToken, active); }, failure))
                return;
        } else if (isLater(active.updateTime, theirs->updateTime)) {
            log("upload updated schedule " + active.uuid);
            if (!runWebRequest([&] { web.updateSchedule(accessToken, active); }, failure))
                return;
        } else {
            continue;
        }
        ++numUploadedSchedules;
    }
}

} // namespace calmora
