#include "platform/BrowserStartWatch.h"

#include <array>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace calmora::platform {

BrowserStartWatch::BrowserStartWatch(std::function<void()> changed)
    : m_changed(std::move(changed)), m_inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Without either, browsers are found by the passes as before.
    if (m_inotify >= 0 && m_wake >= 0)
        m_thread = std::thread([this] { run(); });
}

BrowserStartWatch::~BrowserStartWatch()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof(one));
        m_thread.join();
    }
    for (const int fd : {m_inotify, m_wake}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void BrowserStartWatch::watchPrograms(const std::vector<std::filesystem::path>& programs)
{
    if (m_inotify < 0)
        return;
    std::lock_guard lock(m_mutex);
    for (const auto& program : programs) {
        if (!m_programs.insert(program).second)
            continue;
        // A program's watch lasts as long as the watch: its file stays where it is.
        [[maybe_unused]] const int watch = ::inotify_add_watch(m_inotify, program.c_str(), IN_OPEN);
    }
}

void BrowserStartWatch::watchPortFolders(const std::set<std::filesystem::path>& folders)
{
    if (m_inotify < 0)
        return;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_folders, [&](const auto& watched) {
        if (folders.contains(watched.first))
            return false;
        ::inotify_rm_watch(m_inotify, watched.second);
        return true;
    });
    for (const auto& folder : folders) {
        if (m_folders.contains(folder))
            continue;
        // The browser writes the file in place or moves it there.
        const int watch =
            ::inotify_add_watch(m_inotify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
        if (watch >= 0)
            m_folders.emplace(folder, watch);
    }
}

void BrowserStartWatch::run()
{
    pthread_setname_np(pthread_self(), "browser-starts");
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        pollfd waiting[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(waiting, 2, -1) <= 0)
            continue;
        if (waiting[1].revents & POLLIN)
            return;
        bool relevant = false;
        for (;;) {
            const auto length = ::read(m_inotify, buffer.data(), buffer.size());
            if (length <= 0)
                break;
            for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // A folder's other files change all the time; only its port file counts.
                if ((event->mask & IN_OPEN) ||
                    (event->len > 0 && std::string_view(event->name) == "DevToolsActivePort"))
                    relevant = true;
                at += sizeof(inotify_event) + event->len;
            }
        }
        if (relevant)
            m_changed();
    }
}

} // namespace calmora::platform
