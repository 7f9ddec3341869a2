#pragma once

// What the page benchmarks share: a page container on the offscreen platform at the main window's page
// size, with the pages of one area, and a wait that keeps the event loop turning.

#include "app/navigation/NSNavigationContainerController.h"
#include "app/navigation/PageFactory.h"

#include <QCoreApplication>

#include <functional>

namespace calmora::bench {

inline void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

struct PageHost {
    explicit PageHost(void (*addPages)(PageFactory&)) : container(factory(addPages))
    {
        container.resize(980, 740);
        container.show();
        QCoreApplication::processEvents();
    }
    static PageFactory factory(void (*addPages)(PageFactory&))
    {
        PageFactory pages;
        addPages(pages);
        return pages;
    }
    NSNavigationContainerController container;
};

} // namespace calmora::bench
