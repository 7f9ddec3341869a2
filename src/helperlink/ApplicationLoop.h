#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

namespace calmora {

// The helper's main loop: keeps the process alive while the listener and the runner work on their
// own threads, until someone asks it to end.
class ApplicationLoop {
public:
    // Blocks until terminate(); returns the status given there.
    int run();
    // Ends run() with `status`; later calls keep the first status.
    void terminate(int status);
    bool isTerminating() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<int> m_status;
};

} // namespace calmora
