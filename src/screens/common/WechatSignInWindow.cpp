/*
 * Holds at most one pending sign-in for the process: begin() sets it, and consume() or cancel()
 * ends it. One mutex guards it in all three.
 */
#include "screens/common/WechatSignInWindow.h"

#include "platform/SharedInstance.h"

#include <random>
#include <string_view>

namespace calmora {

namespace {

platform::SharedInstance<WechatSignInWindow>& sharedWindow()
{
    static platform::SharedInstance<WechatSignInWindow> slot;
    return slot;
}

} // namespace

std::shared_ptr<WechatSignInWindow> WechatSignInWindow::shared()
{
    return sharedWindow().getOrMake([] { return std::make_shared<WechatSignInWindow>(); });
}

void WechatSignInWindow::setShared(std::shared_ptr<WechatSignInWindow> window)
{
    sharedWindow().set(std::move(window));
}

std::string WechatSignInWindow::begin(Clock::time_point now)
{
    std::random_device source;
    std::string state;
    static constexpr std::string_view digits = "0123456789abcdef";
    // 32 hex digits of 4 bits each give 128 random bits.
    for (int i = 0; i < 32; ++i)
        state.push_back(digits[source() % 16]);
    const std::lock_guard lock(m_mutex);
    m_pending = Pending{state, now};
    return state;
}

bool WechatSignInWindow::consume(const std::optional<std::string>& state, Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    if (!m_pending)
        return false;
    // A clock set back before the start also ends the wait; an age of exactly 10 minutes still
    // passes.
    if (now < m_pending->started || now - m_pending->started > kLifetime) {
        m_pending.reset();
        return false;
    }
    // A wrong state leaves the sign-in pending, so the matching callback can still arrive.
    if (state && *state != m_pending->state)
        return false;
    // Cleared before success is reported, so one begin() admits one callback.
    m_pending.reset();
    return true;
}

void WechatSignInWindow::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_pending.reset();
}

} // namespace calmora
