#pragma once

#include "records/BlockSession.h"

#include <filesystem>
#include <optional>
#include <string>

namespace calmora {

// The session a request handed over, kept on disk from the moment the helper accepts it until it is
// the running session in "config.json": a helper that dies in between (a session starts at the next
// pass, up to a second later) still starts it when it comes back. The file is the helper's own,
// "nextSession.json" beside "config.json", holding the session JSON; only the newest request is kept.

// Where the waiting session is kept.
std::filesystem::path requestedSessionPath();

// Writes `session` atomically and owner-only. When that fails the reason is logged and returned, and a
// file left by an earlier request stays as it was: the session is refused, it replaces nothing.
std::optional<std::string> keepRequestedSession(const BlockSession& session);

// What the file gave.
struct RequestedSessionRead {
    // The waiting session; nullptr when there is none.
    BlockSessionPtr session;
    // Why the file cannot be read for the moment (no permission, no descriptor or memory left, an I/O
    // error): it stays where it is, to be read again. Not logged here.
    std::optional<std::string> unreadable;
};

// The waiting session. A file that cannot be used for what it holds or is (no session, a link, not a
// regular file, too large, another account's) is logged and removed.
RequestedSessionRead readRequestedSession();

// Removes the file; a failure is logged.
void forgetRequestedSession();

} // namespace calmora
