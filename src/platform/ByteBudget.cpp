/*
 * Shares out a byte limit through move-only reservations: take() adds to a single count under the
 * mutex, and release() and shrinkTo() subtract from it under the same mutex. A reservation points
 * back to its budget, so the budget must outlive it.
 */
#include "platform/ByteBudget.h"

#include <utility>

namespace calmora::platform {

// The source loses its budget pointer, so its destructor gives nothing back and the bytes are
// returned once.
ByteBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(other.m_bytes)
{
}

ByteBudget::Reservation& ByteBudget::Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = other.m_bytes;
    }
    return *this;
}

ByteBudget::Reservation::~Reservation()
{
    release();
}

void ByteBudget::Reservation::release()
{
    if (!m_budget)
        return;
    std::lock_guard lock(m_budget->m_mutex);
    m_budget->m_inUse -= m_bytes;
    m_budget = nullptr;
}

bool ByteBudget::Reservation::grow(std::size_t bytes)
{
    if (!m_budget->take(bytes))
        return false;
    m_bytes += bytes;
    return true;
}

void ByteBudget::Reservation::shrinkTo(std::size_t bytes)
{
    if (!m_budget || bytes >= m_bytes)
        return;
    std::lock_guard lock(m_budget->m_mutex);
    m_budget->m_inUse -= m_bytes - bytes;
    m_bytes = bytes;
}

bool ByteBudget::take(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // m_inUse never passes m_limit, so this subtraction cannot wrap, while m_inUse + bytes could.
    // With a limit of 100 and 90 in use, 10 fits and 11 does not.
    if (bytes > m_limit - m_inUse)
        return false;
    m_inUse += bytes;
    return true;
}

std::optional<ByteBudget::Reservation> ByteBudget::reserve(std::size_t bytes)
{
    if (!take(bytes))
        return std::nullopt;
    return Reservation(*this, bytes);
}

std::size_t ByteBudget::inUse() const
{
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

} // namespace calmora::platform
