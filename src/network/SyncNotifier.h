#pragma once

namespace calmora {

// Receives the synchroniser's "something was downloaded" notices. The helper binds its link to the
// main program here, so the synchroniser never depends on the link itself. Calls arrive on the
// synchroniser's thread, at most one of each kind per pass, and must not block for long.
class SyncNotifier {
public:
    virtual ~SyncNotifier() = default;

    // Finished sessions were added to the signed-in user's history from the web API.
    virtual void notifySessionHistoryChanged() = 0;
    // Schedules were added or changed from the web API.
    virtual void notifyScheduleChanged() = 0;
    // Blocklists were added or replaced from the web API.
    virtual void notifyBlocklistChanged() = 0;
};

} // namespace calmora
