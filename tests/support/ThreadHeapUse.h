#pragma once

#include <cstdint>

namespace calmora::test {

// The heap bytes the calling thread takes while one lives: how many it still holds and the most it
// held at any one time, both counted from the start. Counted through the sanitizers' allocator, which
// tells of every block given out and taken back whatever the process's memory looks like (freed
// blocks wait in its quarantine, so resident memory says little there); in a build without a
// sanitizer nothing is counted.
class ThreadHeapUse {
public:
    ThreadHeapUse();
    ~ThreadHeapUse();
    ThreadHeapUse(const ThreadHeapUse&) = delete;
    ThreadHeapUse& operator=(const ThreadHeapUse&) = delete;

    // Whether this build counts at all.
    static bool isCounted();
    std::int64_t held() const;
    std::int64_t peak() const;
};

} // namespace calmora::test
