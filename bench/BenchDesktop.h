#pragma once

// A desktop for the session-pass benchmarks: an X server (Xvfb, which sets DISPLAY while it runs) with a
// window manager (openbox), and processes that each own one shown top-level window, as a person's
// applications do.
#include "support/XDesktop.h"

#include <memory>
#include <string>
#include <vector>

namespace calmora::bench {

class BenchDesktop {
public:
    BenchDesktop()
    {
        if (!m_server.ready() || !(m_display = XOpenDisplay(nullptr)))
            return;
        m_windowManager = test::startWindowManager(m_display);
    }
    ~BenchDesktop()
    {
        m_windowOwners.clear();
        m_windowManager.reset();
        if (m_display)
            XCloseDisplay(m_display);
    }
    BenchDesktop(const BenchDesktop&) = delete;
    BenchDesktop& operator=(const BenchDesktop&) = delete;

    bool ready() const { return m_windowManager != nullptr; }
    std::size_t windows() const { return m_windowOwners.size(); }

    // Starts `program` with `arguments` and gives it a window that the window manager shows.
    void openWindowOf(const std::string& program, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), program);
        auto owner = std::make_unique<test::Child>(program, arguments);
        test::openWindowFor(m_display, owner->pid());
        m_windowOwners.push_back(std::move(owner));
    }

private:
    test::XServer m_server;
    Display* m_display = nullptr;
    std::unique_ptr<test::Child> m_windowManager;
    std::vector<std::unique_ptr<test::Child>> m_windowOwners;
};

} // namespace calmora::bench
