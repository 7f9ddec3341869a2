#pragma once

#include "platform/ProcessList.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace calmora::platform {

// A main process of a supported browser, run by this user.
struct BrowserMainProcess {
    pid_t pid = 0;
    ProcessStamp stamp;
    // The browser's name ("Google Chrome", "Microsoft Edge") and the program it runs.
    std::string browser;
    std::string executable;
    // As browserMainProcessArguments() gives them.
    std::vector<std::string> arguments;
};

// The browsers' main processes of this user, found by looking at every process and kept from one look to
// the next, so that a look costs little however often it comes: it reads only the processes it has not
// met, and those whose program has changed since (a launcher that exec()s the browser keeps its process
// id, and often its command name), and of the rest checks only the browsers' to be the same run. Of a
// process of another user nothing is read (see OwnProcess). Not thread-safe.
class BrowserProcessScan {
public:
    std::vector<BrowserMainProcess> look();

private:
    struct Met {
        std::string executable;
        // A browser's process: the run met, and what it is when it is a main process.
        std::optional<ProcessStamp> browserStamp;
        std::optional<BrowserMainProcess> main;
    };
    // What is kept of a process met anew; nothing when it ended meanwhile.
    static std::optional<Met> meet(const OwnProcess& process, std::string executable);

    std::unordered_map<pid_t, Met> m_met;
};

// The processes of this user that run the program of `browser`.
std::vector<pid_t> ownProcessesOfBrowser(const std::string& browser);

} // namespace calmora::platform
