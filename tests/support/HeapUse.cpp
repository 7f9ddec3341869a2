/*
 * Counts heap bytes through hooks that the sanitizer's allocator calls for blocks given out and
 * taken back. The first HeapUse installs the hooks for good; the flags set by its constructor and
 * cleared by its destructor decide whether they add to the thread's counts, the process's, or
 * both. The counts live here and not in the object, so one made for its own thread must be read
 * and destroyed on that thread, and a second one there starts the same counts anew.
 */
#include "support/HeapUse.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <mutex>

// GCC names a sanitized build with macros, Clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CALMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CALMORA_SANITIZED 1
#endif
#endif

#if defined(CALMORA_SANITIZED)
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

// Per thread, so that a counting thread sees only its own blocks; plain values, as the hooks run
// inside the allocator.
struct ThreadCounts {
    bool counting = false;
    std::int64_t held = 0;
    std::int64_t peak = 0;
};
constinit thread_local ThreadCounts threadCounts;

// Every thread's blocks, while one HeapUse counts them.
struct ProcessCounts {
    std::atomic<bool> counting{false};
    std::atomic<std::int64_t> held{0};
    std::atomic<std::int64_t> peak{0};
};
constinit ProcessCounts processCounts;

#if CALMORA_HEAP_HOOKS
void count(std::int64_t bytes)
{
    if (threadCounts.counting) {
        threadCounts.held += bytes;
        threadCounts.peak = std::max(threadCounts.peak, threadCounts.held);
    }
    if (processCounts.counting.load(std::memory_order_relaxed)) {
        const auto held = processCounts.held.fetch_add(bytes) + bytes;
        auto peak = processCounts.peak.load();
        // A failed exchange reloads peak, so the loop ends once another thread has stored more:
        // with held 150 and peak read as 120, a 200 stored meanwhile fails the exchange and stops
        // it.
        while (held > peak && !processCounts.peak.compare_exchange_weak(peak, held)) {
        }
    }
}

void onAllocated(const volatile void*, std::size_t size)
{
    count(static_cast<std::int64_t>(size));
}

void onFreed(const volatile void* block)
{
    if (threadCounts.counting || processCounts.counting.load(std::memory_order_relaxed))
        count(-static_cast<std::int64_t>(__sanitizer_get_allocated_size(block)));
}
#endif

} // namespace

HeapUse::HeapUse(Of whose) : m_whose(whose)
{
#if CALMORA_HEAP_HOOKS
    static std::once_flag installed;
    // Once per process, as a second pair of hooks would count blocks twice.
    std::call_once(installed, [] { __sanitizer_install_malloc_and_free_hooks(onAllocated, onFreed); });
#endif
    if (m_whose == Of::thisThread) {
        // The peak starts at 0 and never falls below it: freeing 40 older bytes and then taking 30
        // leaves held at -10 and peak at 0.
        threadCounts = ThreadCounts{true, 0, 0};
        return;
    }
    assert(!processCounts.counting);
    processCounts.held = 0;
    processCounts.peak = 0;
    // Switched on last, so that clearing the counts wipes nothing already counted.
    processCounts.counting = true;
}

HeapUse::~HeapUse()
{
    if (m_whose == Of::thisThread)
        threadCounts.counting = false;
    else
        processCounts.counting = false;
}

bool HeapUse::isCounted()
{
    return CALMORA_HEAP_HOOKS != 0;
}

std::int64_t HeapUse::held() const
{
    return m_whose == Of::thisThread ? threadCounts.held : processCounts.held.load();
}

std::int64_t HeapUse::peak() const
{
    return m_whose == Of::thisThread ? threadCounts.peak : processCounts.peak.load();
}

} // namespace calmora::test
