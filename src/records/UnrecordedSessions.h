#pragma once

#include "records/SessionHistoryItem.h"

#include <optional>
#include <string>

namespace calmora {

// Finished sessions whose history row could not be written yet (the history busy past its wait, or
// not writable): kept in "unrecordedSessions.json" beside "config.json", each with the user it is
// recorded for, until a later attempt writes the row. A keeping file of ours that cannot be used (not
// a file of sessions, a link, a FIFO, too large) is set aside beside it (its name + ".unusable") and a new
// one begun; another account's file, and one that cannot be opened or read for the moment (no permission,
// no descriptor left), are left where they are and "unrecordedSessions.UID.json" (our uid) used instead.
// Callable from any thread of one process.

// Writes `item` into `userId`'s history, or keeps it for a later attempt when that fails. Returns
// whether the session is safe: recorded (now or before), or kept; when it is neither, the caller
// holds on to it. Without a user there is no history to record in; that counts as done.
bool recordFinishedSession(const SessionHistoryItem& item, const std::optional<std::string>& userId);

// Writes the rows of the kept sessions of both files; those written (or found already stored) leave
// their file, a file goes once it is empty. Failures are logged and the sessions stay kept.
void recordUnrecordedSessions();

// Whether the session has finished as far as the records know: a row of `userId`'s history, or kept in
// a keeping file (for any user) until its row is written.
bool isRecordedOrKept(const std::string& sessionId, const std::optional<std::string>& userId);

} // namespace calmora
