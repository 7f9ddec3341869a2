// The processes of /proc, all of them or those whose ids were given between two readings.
#include "platform/ProcessListing.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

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

    const auto between = platform::listProcessesBetween(*before, *after);
    auto expected = platform::listProcesses();
    std::erase_if(expected, [&](const platform::ListedProcess& process) {
        return process.pid <= *before || process.pid > *after;
    });
    const auto listed = [](const std::vector<platform::ListedProcess>& processes) {
        std::vector<std::pair<pid_t, ino_t>> pairs;
        for (const auto& process : processes)
            pairs.emplace_back(process.pid, process.entry);
        return pairs;
    };
    EXPECT_EQ(listed(between), listed(expected));
    EXPECT_TRUE(std::any_of(between.begin(), between.end(),
                            [&](const platform::ListedProcess& process) { return process.pid == child; }));
    endChild();
}

} // namespace
