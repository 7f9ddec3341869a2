/*
 * Runs `systemctl --user` through runCommand() with a time limit, and supplies what writing a unit
 * file needs: its folder and the escaping of values.
 */
#include "platform/UserServiceManager.h"

#include "platform/Folders.h"

#include <chrono>

namespace calmora::platform {

namespace {

using namespace std::chrono_literals;

// How long one systemctl run may take before it counts as not answering.
constexpr auto kCommandBound = 10s;

} // namespace

CommandResult SystemctlServiceManager::systemctl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"systemctl", "--user"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command, kCommandBound);
}

std::filesystem::path systemdUserUnitFolder()
{
    return configHomeDirectory() / "systemd" / "user";
}

// Each input character is handled once, so added escapes are not escaped again. Quoted, 50% "x"
// becomes "50%% \"x\""; unquoted, it becomes 50%% "x".
std::string systemdUnitValue(const std::string& text, bool quoted)
{
    std::string result;
    for (const char c : text) {
        if (c == '%')
            result += "%%";
        else if (quoted && (c == '\\' || c == '"'))
            result += std::string("\\") + c;
        else if (c == '\n')
            result += quoted ? "\\n" : " ";
        else
            result.push_back(c);
    }
    return quoted ? "\"" + result + "\"" : result;
}

} // namespace calmora::platform
