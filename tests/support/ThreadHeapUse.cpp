/*
 * Keeps a running total and a high-water mark of one thread's heap bytes. The first ThreadHeapUse
 * registers two allocator hooks for the whole process; each constructor then zeroes and arms its
 * own thread's counters, which the hooks update until the destructor disarms them. The object
 * itself holds nothing, so read it on the thread that made it; a second one there starts the count
 * over.
 */
#include "support/ThreadHeapUse.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CALMORA_HEAP_HOOKS 1
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#else
#define CALMORA_HEAP_HOOKS 0
#endif

namespace calmora::test {

namespace {

// Per thread, so that the counting thread sees only its own blocks; plain values, as the hooks run
// inside the allocator.
struct Counts {
    bool counting = false;
    std::int64_t held = 0;
    std::int64_t peak = 0;
};
constinit thread_local Counts counts;

#if CALMORA_HEAP_HOOKS
void onAllocated(const volatile void*, std::size_t size)
{
    if (!counts.counting)
        return;
    counts.held += static_cast<std::int64_t>(size);
    counts.peak = std::max(counts.peak, counts.held);
}

void onFreed(const volatile void* block)
{
    // A block from before the count also subtracts: freeing 100 such bytes first gives held -100,
    // peak 0.
    if (counts.counting)
        counts.held -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(block));
}
#endif

} // namespace

ThreadHeapUse::ThreadHeapUse()
{
#if CALMORA_HEAP_HOOKS
    static std::once_flag installed;
    std::call_once(installed, [] { __sanitizer_install_malloc_and_free_hooks(onAllocated, onFreed); });
#endif
    counts = Counts{true, 0, 0};
}

ThreadHeapUse::~ThreadHeapUse()
{
    counts.counting = false;
}

bool ThreadHeapUse::isCounted()
{
    return CALMORA_HEAP_HOOKS != 0;
}

std::int64_t ThreadHeapUse::held() const
{
    return counts.held;
}

std::int64_t ThreadHeapUse::peak() const
{
    return counts.peak;
}

} // namespace calmora::test
