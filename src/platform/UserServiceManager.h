#pragma once

#include "platform/CommandRunner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace calmora::platform {

// The per-user service manager: the systemd user instance that runs the helper's units.
class UserServiceManager {
public:
    virtual ~UserServiceManager() = default;
    // Runs one `systemctl --user` command with these arguments and tells how it ended.
    virtual CommandResult systemctl(const std::vector<std::string>& arguments) = 0;
};

// Runs the real `systemctl --user`, found through PATH; a run that takes longer than ten seconds counts
// as not answering.
class SystemctlServiceManager final : public UserServiceManager {
public:
    CommandResult systemctl(const std::vector<std::string>& arguments) override;
};

// $XDG_CONFIG_HOME/systemd/user, where the user's own unit files live.
std::filesystem::path systemdUserUnitFolder();

// A value for a unit file: specifiers (%) doubled, and, for quoted values, backslashes, quotes and line
// breaks escaped (line breaks become spaces in unquoted ones), so that a path with unusual characters
// cannot change the unit's meaning.
std::string systemdUnitValue(const std::string& text, bool quoted);

} // namespace calmora::platform
