#pragma once

#include <cstdint>
#include <functional>

namespace calmora {

// How the helper's notices reach the main window and the page on top. The application shell binds it;
// until then the notices find no window and are dropped.
class MainWindowPages {
public:
    enum class Page { none, home, runningSession, blocklists, other };

    virtual ~MainWindowPages() = default;

    // Runs `work` later on the main (interface) thread.
    virtual void runOnMainQueue(std::function<void()> work) = 0;

    // The main window (else the first window) exists and its controller is the main window controller.
    virtual bool hasWindowController() = 0;
    // That controller's view controller is set (it is once the window's content first appeared).
    virtual bool hasViewController() = 0;
    // The class of the top page of the view controller's page stack.
    virtual Page topPage() = 0;

    // Operations of the view controller.
    virtual void onSessionStarted() = 0;
    virtual void onScheduleChanged() = 0;
    // Operations of the page on top, called only when it is of the right class.
    virtual void homeSessionEnded(std::int64_t duration) = 0;
    virtual void runningSessionEnded(std::int64_t duration) = 0;
    virtual void homeReloadStatistics() = 0;
    virtual void blocklistsReloadBlocklists() = 0;
};

} // namespace calmora
