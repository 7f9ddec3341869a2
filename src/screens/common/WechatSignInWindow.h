#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace calmora {

// The WeChat sign-in this process started and still waits for. A callback address is only believed
// while one is pending: anything on the machine can open a "calmora:" address, and without this a page
// or program could sign the person in as someone else.
class WechatSignInWindow {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::minutes kLifetime{10};

    // The process's window, made on first use; tests replace it, nullptr makes the next use start afresh.
    static std::shared_ptr<WechatSignInWindow> shared();
    static void setShared(std::shared_ptr<WechatSignInWindow> window);

    // Starts waiting for a callback; returns the random state of this sign-in, which the sign-in page
    // may carry in the QR address. A newer start replaces an older one.
    std::string begin(Clock::time_point now = Clock::now());
    // Ends the wait when a sign-in is pending, younger than kLifetime and, when the callback carries a
    // state, started with that state. True when the callback may be taken.
    bool consume(const std::optional<std::string>& state, Clock::time_point now = Clock::now());
    void cancel();

private:
    struct Pending {
        std::string state;
        Clock::time_point started;
    };
    std::mutex m_mutex;
    std::optional<Pending> m_pending;
};

} // namespace calmora
