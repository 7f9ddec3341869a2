/*
 * Stands in for a desktop notifier without showing anything: what notify() accepts stays in
 * memory, and a test reads it back through shown(). One mutex guards the record, so notices may
 * come from another thread than the one that checks them.
 */
#pragma once

#include "platform/DesktopNotifier.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace calmora::platform {

// Notices for tests: records each one as "title|text"; fails with `failure` when one is set.
class FakeDesktopNotifier final : public DesktopNotifier {
public:
    explicit FakeDesktopNotifier(std::optional<std::string> failure = std::nullopt)
        : m_failure(std::move(failure))
    {
    }

    bool notify(const std::string& title, const std::string& text, std::string& error) override
    {
        std::lock_guard lock(m_mutex);
        // A failing notifier records nothing; only the constructor sets the failure, so it holds
        // for every call.
        if (m_failure) {
            error = *m_failure;
            return false;
        }
        m_shown.push_back(title + "|" + text);
        return true;
    }
    std::vector<std::string> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_failure;
    std::vector<std::string> m_shown;
};

} // namespace calmora::platform
