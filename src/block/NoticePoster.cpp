#include "block/NoticePoster.h"

#include <utility>

namespace calmora {

NoticePoster::NoticePoster(std::function<void()> show) : m_show(std::move(show)) {}

bool NoticePoster::request()
{
    if (m_inFlight.exchange(true))
        return false;
    m_queue.submit([this] {
        m_show();
        m_inFlight = false;
    });
    return true;
}

} // namespace calmora
