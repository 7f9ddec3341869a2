#pragma once

namespace calmora::platform {

// Hands memory the process has freed back to the system, where the allocator kept it (after a large
// buffer, whose pages would otherwise stay with the process).
void returnFreedMemory();
// Has every thread allocate from the one memory pool that returnFreedMemory empties whole. For a
// long-running program, called first thing in main, before any thread starts.
void keepFreedMemoryReturnable();

} // namespace calmora::platform
