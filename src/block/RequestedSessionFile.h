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

// The waiting session, or nullptr when there is none. A file that cannot be read or decoded is
// logged and removed.
BlockSessionPtr readRequestedSession();

// Removes the file; a failure is logged.
void forgetRequestedSession();

} // namespace calmora
