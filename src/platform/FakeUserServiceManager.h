#pragma once

#include "platform/UserServiceManager.h"

#include <map>
#include <mutex>

namespace calmora::platform {

// A service manager for tests: records each command's arguments joined by spaces and answers with the
// result set for its first argument, else with a run that exited with status 0.
class FakeUserServiceManager final : public UserServiceManager {
public:
    void answer(const std::string& command, CommandResult result)
    {
        std::lock_guard lock(m_mutex);
        m_results[command] = std::move(result);
    }
    std::vector<std::string> commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }

    CommandResult systemctl(const std::vector<std::string>& arguments) override
    {
        std::lock_guard lock(m_mutex);
        std::string line;
        for (const auto& argument : arguments)
            line += (line.empty() ? "" : " ") + argument;
        m_commands.push_back(line);
        if (!arguments.empty()) {
            if (const auto found = m_results.find(arguments.front()); found != m_results.end())
                return found->second;
        }
        CommandResult result;
        result.started = true;
        result.exitStatus = 0;
        return result;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, CommandResult> m_results;
    std::vector<std::string> m_commands;
};

} // namespace calmora::platform
