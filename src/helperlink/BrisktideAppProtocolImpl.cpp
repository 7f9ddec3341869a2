#include "helperlink/BrisktideAppProtocolImpl.h"

#include <iostream>

namespace calmora {

BrisktideAppProtocolImpl::BrisktideAppProtocolImpl(std::shared_ptr<MainWindowPages> pages, std::ostream* out)
    : m_pages(std::move(pages)), m_out(out ? out : &std::cout)
{
}

void BrisktideAppProtocolImpl::sessionStarted()
{
    if (!m_pages)
        return;
    m_pages->runOnMainQueue([pages = m_pages] {
        if (pages->hasWindowController() && pages->hasViewController())
            pages->onSessionStarted();
    });
}

void BrisktideAppProtocolImpl::scheduleChanged()
{
    if (!m_pages)
        return;
    m_pages->runOnMainQueue([pages = m_pages] {
        if (pages->hasWindowController() && pages->hasViewController())
            pages->onScheduleChanged();
    });
}

void BrisktideAppProtocolImpl::sessionHistoryChanged()
{
    if (!m_pages)
        return;
    m_pages->runOnMainQueue([pages = m_pages] {
        if (pages->hasWindowController() && pages->hasViewController() &&
            pages->topPage() == MainWindowPages::Page::home)
            pages->homeReloadStatistics();
    });
}

void BrisktideAppProtocolImpl::blocklistChanged()
{
    if (!m_pages)
        return;
    m_pages->runOnMainQueue([pages = m_pages] {
        if (pages->hasWindowController() && pages->hasViewController() &&
            pages->topPage() == MainWindowPages::Page::blocklists)
            pages->blocklistsReloadBlocklists();
    });
}

void BrisktideAppProtocolImpl::sessionEndedWithDuration(std::int64_t duration)
{
    auto* out = m_out;
    if (!m_pages) {
        *out << "sessionEnded called\n\n" << std::flush;
        return;
    }
    m_pages->runOnMainQueue([pages = m_pages, out, duration] {
        *out << "sessionEnded called\n\n" << std::flush;
        if (!pages->hasWindowController())
            return;
        *out << "callnotification for ViewController\n\n" << std::flush;
        if (pages->hasViewController() && pages->topPage() == MainWindowPages::Page::home)
            pages->homeSessionEnded(duration);
    });
}

} // namespace calmora
