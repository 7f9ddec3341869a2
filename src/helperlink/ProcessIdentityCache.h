#pragma once

#include "platform/ProcessSource.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace calmora {

class AppListQuery;

// Who a running process is, as the process hider names it.
struct ProcessIdentity {
    std::string executable;
    // The installed application of its flatpak sandbox, else the installed application that runs its
    // executable, else a browser's name; nothing for a command-line program.
    std::optional<std::string> applicationName;
    // The supported browser its executable is.
    std::optional<std::string> browserName;
};

// The identities of the processes met, each kept for as long as the same process runs, so that a
// process is read and named once, not on every pass. Names are made against one catalogue: another
// catalogue names every process afresh. Not thread-safe: one pass at a time.
class ProcessIdentityCache {
public:
    // How a kept identity is found to be still the process's:
    enum class Check {
        // its process id's start time and command name are the same: sees exec(), at a read of /proc
        // per process and pass;
        stamp,
        // a handle on the process says it still runs: one cheap call per process and pass, kept open
        // meanwhile. For processes that own windows, which are past the launcher they may have
        // exec()ed from.
        handle,
    };

    // The process's identity; nullptr when it has ended or its executable cannot be read. Valid until
    // the next forgetUnmet().
    const ProcessIdentity* identity(pid_t pid, const platform::ProcessSource& processes,
                                    const std::shared_ptr<AppListQuery>& catalogue,
                                    Check check = Check::stamp);
    // Drops the processes not asked about since the last call, so the cache holds one pass's processes.
    void forgetUnmet();
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        // One of the two, by the check it was met with first.
        std::unique_ptr<platform::ProcessHandle> handle;
        platform::ProcessStamp stamp;
        std::optional<ProcessIdentity> identity;
        bool met = true;
    };
    std::unordered_map<pid_t, Entry> m_entries;
    std::shared_ptr<AppListQuery> m_catalogue;
};

} // namespace calmora
