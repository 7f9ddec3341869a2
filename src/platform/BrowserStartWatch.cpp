#include "platform/BrowserStartWatch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace calmora::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Reads what has queued on an inotify instance; whether any of it is an event that counts. A queue that
// overflowed may have dropped one that did.
bool readEvents(int inotify, bool (*counts)(const inotify_event&))
{
    alignas(inotify_event) std::array<char, 4096> buffer{};
    bool relevant = false;
    // Bounded: what is left wakes the thread again.
    for (int reads = 0; reads < 64; ++reads) {
        const auto length = ::read(inotify, buffer.data(), buffer.size());
        if (length <= 0)
            break;
        for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if ((event->mask & IN_Q_OVERFLOW) || counts(*event))
                relevant = true;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return relevant;
}

// The events of one kind and the calls made for them.
struct EventKind {
    int inotify = -1;
    bool (*counts)(const inotify_event&) = nullptr;
    std::optional<Clock::time_point> lastCall;
    // An event came that no call has followed yet.
    bool awaitsCall = false;

    Clock::time_point nextCallAllowed() const
    {
        return lastCall ? *lastCall + BrowserStartWatch::kCallSpacing : Clock::time_point{};
    }
};

// The poll() timeout that ends at `at`; none (-1) without one.
int pollTimeout(std::optional<Clock::time_point> at)
{
    if (!at)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

} // namespace

BrowserStartWatch::BrowserStartWatch(std::function<void()> changed)
    : m_changed(std::move(changed)), m_programEvents(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
      m_portFileEvents(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Without any of them, browsers are found by the passes as before.
    if (m_programEvents >= 0 && m_portFileEvents >= 0 && m_wake >= 0)
        m_thread = std::thread([this] { run(); });
}

BrowserStartWatch::~BrowserStartWatch()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof(one));
        m_thread.join();
    }
    for (const int fd : {m_programEvents, m_portFileEvents, m_wake}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void BrowserStartWatch::watchPrograms(const std::vector<std::filesystem::path>& programs)
{
    if (m_programEvents < 0)
        return;
    std::lock_guard lock(m_mutex);
    for (const auto& program : programs) {
        if (!m_programs.insert(program).second)
            continue;
        // A program's watch lasts as long as the watch: its file stays where it is.
        [[maybe_unused]] const int watch = ::inotify_add_watch(m_programEvents, program.c_str(), IN_OPEN);
    }
}

void BrowserStartWatch::watchPortFolders(const std::set<std::filesystem::path>& folders)
{
    if (m_portFileEvents < 0)
        return;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_folders, [&](const auto& watched) {
        if (folders.contains(watched.first))
            return false;
        ::inotify_rm_watch(m_portFileEvents, watched.second);
        return true;
    });
    for (const auto& folder : folders) {
        if (m_folders.contains(folder))
            continue;
        // The browser writes the file in place or moves it there.
        const int watch =
            ::inotify_add_watch(m_portFileEvents, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
        if (watch >= 0)
            m_folders.emplace(folder, watch);
    }
}

void BrowserStartWatch::run()
{
    pthread_setname_np(pthread_self(), "browser-starts");
    std::array<EventKind, 2> kinds{};
    kinds[0].inotify = m_programEvents;
    kinds[0].counts = [](const inotify_event& event) {
        return (event.mask & IN_OPEN) != 0;
    };
    // A folder's other files change all the time; only its port file counts.
    kinds[1].inotify = m_portFileEvents;
    kinds[1].counts = [](const inotify_event& event) {
        return event.len > 0 && std::string_view(event.name) == "DevToolsActivePort";
    };
    for (;;) {
        // A kind whose call waits its turn is not listened to meanwhile: its events stay queued.
        std::array<pollfd, 3> waiting{};
        std::array<EventKind*, 3> kindOf{};
        std::size_t count = 0;
        waiting[count++] = {m_wake, POLLIN, 0};
        std::optional<Clock::time_point> wakeAt;
        for (auto& kind : kinds) {
            if (kind.awaitsCall) {
                if (!wakeAt || kind.nextCallAllowed() < *wakeAt)
                    wakeAt = kind.nextCallAllowed();
            } else {
                kindOf[count] = &kind;
                waiting[count++] = {kind.inotify, POLLIN, 0};
            }
        }
        if (::poll(waiting.data(), count, pollTimeout(wakeAt)) < 0)
            continue;
        if (waiting[0].revents & POLLIN)
            return;
        for (std::size_t at = 1; at < count; ++at) {
            if ((waiting[at].revents & POLLIN) && readEvents(kindOf[at]->inotify, kindOf[at]->counts))
                kindOf[at]->awaitsCall = true;
        }
        const auto now = Clock::now();
        bool call = false;
        for (auto& kind : kinds) {
            if (!kind.awaitsCall || now < kind.nextCallAllowed())
                continue;
            // What queued while the call waited is covered by it.
            readEvents(kind.inotify, kind.counts);
            kind.awaitsCall = false;
            kind.lastCall = now;
            call = true;
        }
        if (call)
            m_changed();
    }
}

} // namespace calmora::platform
