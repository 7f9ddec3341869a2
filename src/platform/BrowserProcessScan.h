#pragma once

#include "platform/ProcessList.h"
#include "platform/ProcessListing.h"

#include <sys/types.h>

#include <chrono>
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
// the next, so that a look costs little however often it comes and however many processes other
// accounts keep. A process is known by its id and its /proc entry (see ListedProcess). A look soon after
// another lists only the processes made since (see lastIdGiven()); one after a quiet spell, or after the
// ids went round, lists them all. Of a process met before only what may have made it a browser of this
// user is read again:
// - of this user's, its program (a launcher that exec()s the browser keeps its process id, and often its
//   command name), and of a browser's its start time and command name;
// - of another user's (root's too), nothing. It can become this user's only with a privilege (a process
//   takes another user's id only so, as sudo's child does that starts the browser for this user), and
//   is met anew when a helper process of the browser it then runs is met (a browser starts them as it
//   starts), or else when `othersCheckedEvery` has passed since the last look that met them all.
// A process not met before, or so changed, is read further, its owner first: of a process of another
// user nothing more is read (see OwnProcess). Not thread-safe.
class BrowserProcessScan {
public:
    explicit BrowserProcessScan(std::chrono::milliseconds othersCheckedEvery = std::chrono::seconds(30));

    std::vector<BrowserMainProcess> look();

private:
    // Whose a process was as it was met: this user's, another user's, or unsettled (it changed or ended
    // as it was met, and is met again by the next look).
    enum class Owner { thisUser, another, unsettled };
    struct Met {
        // Its /proc entry as a listing showed it, and whose the process was.
        ino_t entry = 0;
        Owner owner = Owner::another;
        std::string executable;
        // A browser's process: the run met, and what it is when it is a main process.
        std::optional<ProcessStamp> browserStamp;
        std::optional<BrowserMainProcess> main;
        // The last look that met it.
        std::uint64_t look = 0;
    };
    // Whether a process of this user met before is still the one met, as far as it matters; `entry`, its
    // entry as listed now, unless the listing left it out.
    static bool unchanged(pid_t pid, std::optional<ino_t> entry, const Met& met);
    // What is kept of a process met anew; nothing for one that has ended.
    static std::optional<Met> meet(pid_t pid, ino_t entry);
    // Meets a process anew for the look under way: kept, or let go when there is nothing to keep; and the
    // parent of a browser's process, should it have been another user's.
    void meetAnew(pid_t pid, ino_t entry);

    std::chrono::milliseconds m_othersCheckedEvery;
    std::optional<std::chrono::steady_clock::time_point> m_othersChecked;
    // When the last look listed the processes, and the last id given as it began.
    struct Listing {
        std::chrono::steady_clock::time_point at;
        pid_t lastIdGiven = 0;
    };
    std::optional<Listing> m_lastListing;
    // This user's processes, looked at by every look; another user's by their entry alone, touched only by
    // the listings that show them.
    std::unordered_map<pid_t, Met> m_met;
    struct Other {
        ino_t entry = 0;
        std::uint64_t look = 0;
    };
    std::unordered_map<pid_t, Other> m_others;
    std::uint64_t m_look = 0;
};

// The processes of this user that run the program of `browser`.
std::vector<pid_t> ownProcessesOfBrowser(const std::string& browser);

} // namespace calmora::platform
