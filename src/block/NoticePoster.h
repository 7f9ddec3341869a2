#pragma once

#include "platform/SerialQueue.h"

#include <atomic>
#include <functional>

namespace calmora {

// Shows notices on a thread of its own, one at a time, so that whoever asks for one never waits for
// the desktop. A notice asked for while another is still being shown is dropped: the person is being
// told already.
class NoticePoster {
public:
    // `show` shows one notice and may block while the desktop answers.
    explicit NoticePoster(std::function<void()> show);
    NoticePoster(const NoticePoster&) = delete;
    NoticePoster& operator=(const NoticePoster&) = delete;

    // Returns at once; false when the notice was dropped.
    bool request();

private:
    std::function<void()> m_show;
    std::atomic<bool> m_inFlight{false};
    // Last member: destroyed first, so a notice being shown still finds everything above.
    platform::SerialQueue m_queue{"notices"};
};

} // namespace calmora
