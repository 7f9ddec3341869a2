#pragma once

namespace calmora {

// The helper program: serves the helper link, runs the session runner and the synchroniser until
// SIGTERM, SIGINT or the main program's exitHelper; returns the exit status.
int helperMain();

} // namespace calmora
