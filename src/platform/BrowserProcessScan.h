#pragma once

#include "platform/ProcessList.h"

#include <sys/types.h>

#include <cstdint>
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
// the next, so that a look costs little however often it comes: a process met before has only its
// program read again (a launcher that exec()s the browser keeps its process id, and often its command
// name), and a browser's its start time and command name; only a process not met before, or whose
// program or run has changed, is read further, its owner first: of a process of another user nothing
// more is read (see OwnProcess). Not thread-safe.
class BrowserProcessScan {
public:
    std::vector<BrowserMainProcess> look();

private:
    struct Met {
        std::string executable;
        // A browser's process: the run met, and what it is when it is a main process.
        std::optional<ProcessStamp> browserStamp;
        std::optional<BrowserMainProcess> main;
        // The last look that met it.
        std::uint64_t look = 0;
    };
    // Whether a process met before is the one met.
    static bool stillRuns(pid_t pid, const Met& met);
    // What is kept of a process of this user met anew; nothing for another user's, or one that ended.
    static std::optional<Met> meet(pid_t pid);

    std::unordered_map<pid_t, Met> m_met;
    std::uint64_t m_look = 0;
};

// The processes of this user that run the program of `browser`.
std::vector<pid_t> ownProcessesOfBrowser(const std::string& browser);

} // namespace calmora::platform
