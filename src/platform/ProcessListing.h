#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace calmora::platform {

// A process as the listing of /proc shows it: its id, and the inode of its entry there, which the kernel
// makes anew for each process that takes the id (it drops the entry as a process is reaped): the same id
// and inode at two listings are the same process. An inode of 1 or below tells nothing (the kernel could
// not make the entry).
struct ListedProcess {
    pid_t pid = 0;
    ino_t entry = 0;
};

// All processes of the machine, in the order /proc lists them (by id); empty when /proc cannot be read.
std::vector<ListedProcess> listProcesses();

// The processes whose id is above `after` and at most `upTo`, as listProcesses() lists them: /proc lists
// its processes by id, each at a place its id sets, and is read from there to there, so that the listing
// costs what those processes cost, not what every process does. Every process where /proc cannot be read
// that way.
std::vector<ListedProcess> listProcessesBetween(pid_t after, pid_t upTo);

// The id the kernel gave last, to a process or a thread of this namespace (/proc/loadavg). It gives the next
// ones above it, each the lowest free id there, until it reaches the highest it may give and starts again
// from the lowest: while this has not grown smaller, every process made since it was read has a higher id
// (unless the ids went round in full meanwhile, which takes as many processes and threads as there are
// ids to give). Nothing when it cannot be read, or /proc is another namespace's.
std::optional<pid_t> lastIdGiven();

} // namespace calmora::platform
