// The session phase of a synchronisation pass: finished sessions are only ever added, on either side.
#include "network/DataSynchronizer.h"

#include "network/AccessRefused.h"
#include "network/ServerRequest.h"
#include "network/WebRequestOutcome.h"
#include "records/SessionHistory.h"
#include "records/UnrecordedSessions.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>

namespace calmora {

using namespace std::chrono_literals;

namespace {

constexpr int kPageSize = 100;
// A history of a million sessions is far beyond any real user; a server that keeps answering full
// pages must not keep a pass going for ever.
constexpr int kMaxPages = 10000;
// Accepted uploads whose synced marks are written in one transaction.
constexpr std::size_t kMarkBatchSize = 100;

} // namespace

std::optional<DataSynchronizer::TimePoint>
DataSynchronizer::sessionsModifiedSince(const std::string& userId) const
{
    const auto last = lastSyncTime.load();
    if (!last || !m_lastSessionDownload || m_lastSessionDownload->userId != userId)
        return std::nullopt;
    return std::min(*last, m_lastSessionDownload->passStart);
}

void DataSynchronizer::synchronizeSessions(const std::string& userId, const std::string& accessToken,
                                           TimePoint passStart)
{
    runPhase([&] { reconcileSessions(userId, accessToken, passStart); }, numDownloadedItems,
             &SyncNotifier::notifySessionHistoryChanged);
}

void DataSynchronizer::reconcileSessions(const std::string& userId, const std::string& accessToken,
                                         TimePoint passStart)
{
    // A session that ended while its history could not take the row is written first, so this pass
    // also sends it.
    recordUnrecordedSessions();
    SessionHistory store(userId, false);

    // Taken before the download, so that a session stored by the download is never sent back; read by
    // query, so an idle pass does not read the whole history.
    const std::vector<SessionHistoryItem> uploads = store.unsyncedItems();

    if (downloadSessions(accessToken, store, userId))
        m_lastSessionDownload = CompletedDownload{userId, passStart};

    // A session is marked only once its own upload went through; the marks are written a batch at a
    // time, so a pass cut off part-way leaves at most one batch to be sent again, never one lost.
    std::vector<std::string> accepted;
    try {
        for (const SessionHistoryItem& item : uploads) {
            if (!uploadSession(item, accessToken))
                continue;
            ++numUploadedItems;
            accepted.push_back(item.sessionId);
            if (accepted.size() >= kMarkBatchSize)
                markSynced(store, accepted);
        }
    } catch (const AccessRefused&) {
        markSynced(store, accepted);
        throw;
    }
    markSynced(store, accepted);
}

void DataSynchronizer::markSynced(SessionHistory& store, std::vector<std::string>& sessionIds)
{
    if (sessionIds.empty() || !store.db())
        return;
    try {
        SQLite::Transaction transaction(*store.db());
        SQLite::Statement update(*store.db(), "UPDATE " + quotedIdentifier(SessionHistory::table) + " SET " +
                                                  quotedIdentifier(SessionHistory::synced.name) +
                                                  " = ? WHERE " +
                                                  quotedIdentifier(SessionHistory::sessionId.name) + " = ?");
        for (const std::string& sessionId : sessionIds) {
            SessionHistory::synced.bind(update, 1, true);
            SessionHistory::sessionId.bind(update, 2, sessionId);
            update.exec();
            update.reset();
        }
        transaction.commit();
    } catch (const std::exception& error) {
        log(std::string("failed to set synced to true: ") + error.what());
    }
    sessionIds.clear();
}

bool DataSynchronizer::downloadSessions(const std::string& accessToken, SessionHistory& store,
                                        const std::string& userId)
{
    std::optional<TimePoint> before;
    for (int page = 0; page < kMaxPages; ++page) {
        std::string failure;
        auto sessions = runWebRequest(
            [&] {
                return server().fetchSessions(accessToken, before, kPageSize, sessionsModifiedSince(userId));
            },
            failure);
        if (!sessions)
            return false;

        // In bounded transactions, so that a session ending meanwhile is written between two of them.
        bool written = false;
        numDownloadedItems += static_cast<int>(store.importMissing(*sessions, written));
        if (!written)
            return false; // what was not written comes again with the next full download

        if (sessions->size() < static_cast<std::size_t>(kPageSize))
            return true;
        // The cursor travels in whole seconds and the web API gives what starts before it: the next
        // page starts one second past the last start, so sessions sharing that second come again
        // (and are skipped as stored) rather than never.
        const TimePoint next = std::chrono::floor<std::chrono::seconds>(sessions->back().startTime) + 1s;
        if (before && next >= *before)
            return false; // the cursor did not move back; asking again would bring the same page
        before = next;
    }
    return false;
}

bool DataSynchronizer::uploadSession(const SessionHistoryItem& item, const std::string& accessToken)
{
    std::string failure;
    const auto accepted = runWebRequest([&] { return server().uploadSession(item, accessToken); }, failure);
    return accepted.value_or(false);
}

} // namespace calmora
