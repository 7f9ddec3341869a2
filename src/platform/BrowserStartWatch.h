#pragma once

#include <chrono>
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
// A program file is opened for much besides a start (a backup, an indexer, a search through the files,
// another account), and inotify cannot tell the two apart: the calls for program starts are spaced
// `kCallSpacing` apart, however often the files are opened, and so are those for port files, each kind
// on its own. The first event after a quiet spell is told at once, and every event has a call after it:
// one that came while a call waited its turn is told when that turn comes. Meanwhile the thread sleeps:
// the events wait in the kernel, where repeats of one merge.
class BrowserStartWatch {
public:
    static constexpr std::chrono::milliseconds kCallSpacing{250};

    // Called on the watch's thread after events of either kind.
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
    // One inotify instance per kind of event, so that one kind can wait its turn unread.
    int m_programEvents = -1;
    int m_portFileEvents = -1;
    int m_wake = -1;
    std::mutex m_mutex;
    std::set<std::filesystem::path> m_programs;
    std::map<std::filesystem::path, int> m_folders; // folder -> its watch
    std::thread m_thread;
};

} // namespace calmora::platform
