#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace calmora::platform {

// Tells, on a thread of its own, as soon as a watched program is started (exec() opens its file) or a
// DevToolsActivePort file is written in a watched folder: a browser started meanwhile can be reached as
// its debugging endpoint comes up, long before a once-a-second look would find it, let alone one every
// 30 seconds. The thread sleeps until one of those happens (inotify), so watching costs nothing while no
// browser starts.
class BrowserStartWatch {
public:
    // Called on the watch's thread after each batch of events.
    explicit BrowserStartWatch(std::function<void()> changed);
    ~BrowserStartWatch();
    BrowserStartWatch(const BrowserStartWatch&) = delete;
    BrowserStartWatch& operator=(const BrowserStartWatch&) = delete;

    // Adds programs whose start is told (each watched once; those missing are skipped).
    void watchPrograms(const std::vector<std::filesystem::path>& programs);
    // Watches exactly these folders for their port file: the others watched so far are let go.
    void watchPortFolders(const std::set<std::filesystem::path>& folders);

private:
    void run();

    std::function<void()> m_changed;
    int m_inotify = -1;
    int m_wake = -1;
    std::mutex m_mutex;
    std::set<std::filesystem::path> m_programs;
    std::map<std::filesystem::path, int> m_folders; // folder -> its watch
    std::thread m_thread;
};

} // namespace calmora::platform
