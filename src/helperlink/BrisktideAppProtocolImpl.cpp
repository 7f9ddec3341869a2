/*
 * Forwards each notice to the main window's pages as a task on the main queue. The window, the
 * view controller and the top page are checked inside the task rather than when the notice
 * arrives, because they can change in between. Four notices share onMainQueue;
 * sessionEndedWithDuration queues its own task because it prints its progress and chooses between
 * two pages.
 */
#include "helperlink/BrisktideAppProtocolImpl.h"

#include <iostream>

namespace calmora {

// A null `out` falls back to std::cout. The stream is not owned and must outlive the queued tasks
// that print to it.
BrisktideAppProtocolImpl::BrisktideAppProtocolImpl(std::shared_ptr<MainWindowPages> pages, std::ostream* out)
    : m_pages(std::move(pages)), m_out(out ? out : &std::cout)
{
}

void BrisktideAppProtocolImpl::onMainQueue(std::optional<MainWindowPages::Page> requiredTopPage,
                                           void (MainWindowPages::*action)())
{
    if (!m_pages)
        return;
    // The task holds its own reference to the pages and does not capture `this`, so it can still
    // run after this object is gone.
    m_pages->runOnMainQueue([pages = m_pages, requiredTopPage, action] {
        if (!pages->hasWindowController() || !pages->hasViewController())
            return;
        if (requiredTopPage && pages->topPage() != *requiredTopPage)
            return;
        ((*pages).*action)();
    });
}

void BrisktideAppProtocolImpl::sessionStarted()
{
    onMainQueue(std::nullopt, &MainWindowPages::onSessionStarted);
}

void BrisktideAppProtocolImpl::scheduleChanged()
{
    onMainQueue(std::nullopt, &MainWindowPages::onScheduleChanged);
}

void BrisktideAppProtocolImpl::sessionHistoryChanged()
{
    onMainQueue(MainWindowPages::Page::home, &MainWindowPages::homeReloadStatistics);
}

void BrisktideAppProtocolImpl::blocklistChanged()
{
    onMainQueue(MainWindowPages::Page::blocklists, &MainWindowPages::blocklistsReloadBlocklists);
}

void BrisktideAppProtocolImpl::sessionEndedWithDuration(std::int64_t duration)
{
    auto* out = m_out;
    // Without pages there is no queue to use, so the text is printed at once on the calling
    // thread.
    if (!m_pages) {
        *out << "sessionEnded called\n\n" << std::flush;
        return;
    }
    // Unlike the other notices, this one reports how far it got in finding its receiver.
    m_pages->runOnMainQueue([pages = m_pages, out, duration] {
        *out << "sessionEnded called\n\n" << std::flush;
        if (!pages->hasWindowController())
            return;
        *out << "callnotification for ViewController\n\n" << std::flush;
        if (!pages->hasViewController())
            return;
        // Both pages that show a session answer its end with the complete page: the running page's
        // countdown must not go on past the helper's session.
        switch (pages->topPage()) {
        case MainWindowPages::Page::home:
            pages->homeSessionEnded(duration);
            break;
        case MainWindowPages::Page::runningSession:
            pages->runningSessionEnded(duration);
            break;
        // With another page on top the notice ends here, after both prints.
        default:
            break;
        }
    });
}

} // namespace calmora
