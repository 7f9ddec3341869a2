// The processes of /proc, all of them or those whose ids were given between two readings.
#include "platform/ProcessListing.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

using namespace calmora;

namespace {

// A process made between two readings of the last id given is listed between them, and what is listed
// there is what the full listing shows there, each process with the same entry.
TEST(ProcessListing, AListingBetweenTwoIdsGivenShowsTheProcessesMadeBetween)
{
    pid_t child = -1;
    std::optional<pid_t> before;
    std::optional<pid_t> after;
    const auto endChild = [&child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    };
    // Should the ids go round between the readings, again.
    for (int attempt = 0; attempt < 10 && (!after || *after < *before); ++attempt) {
        if (child > 0)
            endChild();
        before = platform::lastIdGiven();
        ASSERT_TRUE(before.has_value());
        child = ::fork();
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        after = platform::lastIdGiven();
        ASSERT_TRUE(after.has_value());
    }
    ASSERT_GE(*after, *before);
    ASSERT_GT(child, *before);
    ASSERT_LE(child, *after);

    const auto pairs = [](const std::vector<platform::ListedProcess>& processes, pid_t from, pid_t upTo) {
        std::vector<std::pair<pid_t, ino_t>> listed;
        for (const auto& process : processes) {
            if (process.pid > from && process.pid <= upTo)
                listed.emplace_back(process.pid, process.entry);
        }
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    // Other programs' processes there may end meanwhile, and none begins there (later ids are given after):
    // the listing between shows every process that the full listings before and after both show there,
    // and none that the one before did not.
    const auto first = pairs(platform::listProcesses(), *before, *after);
    const auto between = platform::listProcessesBetween(*before, *after);
    const auto last = pairs(platform::listProcesses(), *before, *after);
    const auto shownBetween = pairs(between, 0, std::numeric_limits<pid_t>::max());
    EXPECT_TRUE(std::includes(first.begin(), first.end(), shownBetween.begin(), shownBetween.end()));
    EXPECT_TRUE(std::includes(shownBetween.begin(), shownBetween.end(), last.begin(), last.end()));
    EXPECT_TRUE(std::any_of(between.begin(), between.end(),
                            [&](const platform::ListedProcess& process) { return process.pid == child; }));
    endChild();
}

} // namespace
