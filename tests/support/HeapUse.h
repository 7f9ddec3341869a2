#pragma once

#include <cstdint>

namespace calmora::test {

// The heap bytes taken while one lives, by the calling thread or by every thread of the process: how
// many are still held and the most held at any one time, both counted from the start (blocks given out
// before it and taken back meanwhile count as less). Counted through the sanitizers' allocator, which
// tells of every block given out and taken back whatever the process's memory looks like (freed blocks
// wait in its quarantine, so resident memory says little there); in a build without a sanitizer
// nothing is counted. At most one counts every thread at a time.
class HeapUse {
public:
    enum class Of { thisThread, everyThread };

    explicit HeapUse(Of whose = Of::thisThread);
    ~HeapUse();
    HeapUse(const HeapUse&) = delete;
    HeapUse& operator=(const HeapUse&) = delete;

    // Whether this build counts at all.
    static bool isCounted();
    std::int64_t held() const;
    std::int64_t peak() const;

private:
    const Of m_whose;
};

} // namespace calmora::test
