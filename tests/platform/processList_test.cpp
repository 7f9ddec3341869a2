/*
 * Checks how a process is identified from what /proc says about it: its Flatpak id, its systemd
 * unit, its command name and start time, and whether it has ended. Most tests give sample text to
 * the parsing functions, which need no such process to exist. The rest read the test's own process
 * or a forked child, to show that the same facts can be had from a live system.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/ProcessList.h"
#include "platform/ProcessSource.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace calmora::platform {
namespace {

TEST(FlatpakApplicationId, FromTheSandboxScopeOfACgroupFile)
{
    // The id lies between "app-flatpak-" and the last dash, which the instance number follows:
    // app-flatpak-com.example.My-App-7.scope gives com.example.My-App. The prefix must begin a
    // path element, the number must be there and the id must contain a dot. The scope need not be
    // the last element, as a process may sit in a group below it.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-flatpak-org.mozilla.firefox-2481.scope\n",
         "org.mozilla.firefox"},
        // An id whose last element holds a dash; a cgroup v1 line among others.
        {"12:pids:/user.slice\n1:name=systemd:/user.slice/app-flatpak-com.example.My-App-7.scope\n",
         "com.example.My-App"},
        {"0::/user.slice/user@1000.service/app.slice/app-flatpak-org.gnome.Maps-12.scope/sub\n",
         "org.gnome.Maps"},
        {"0::/user.slice/user@1000.service/app.slice/app-org.gnome.Terminal.slice/vte-spawn-1.scope\n",
         std::nullopt},
        {"0::/user.slice/app-flatpak-org.example.App.scope\n", std::nullopt}, // no instance number
        {"0::/user.slice/app-flatpak-nodots-3.scope\n", std::nullopt},
        {"0::/user.slice/xapp-flatpak-org.example.App-3.scope\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(flatpakIdFromCgroup(text), id) << text;
}

TEST(SystemdUnit, IsAWholePathElementOfAHierarchy)
{
    constexpr std::string_view unit = "com.calmora.CalmoraHelper.service";
    // The unit may stand anywhere in the path, but only as a complete element: a longer name that
    // begins or ends with it is another unit. The final line break is optional.
    const std::vector<std::pair<std::string, bool>> cases{
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/com.calmora.CalmoraHelper.service\n",
         true},
        {"12:pids:/user.slice\n1:name=systemd:/user.slice/user@1000.service/"
         "com.calmora.CalmoraHelper.service\n",
         true},
        {"0::/user.slice/user@1000.service/app.slice/com.calmora.CalmoraHelper.service/sub", true},
        {"0::/user.slice/user@1000.service/app.slice/other-com.calmora.CalmoraHelper.service\n", false},
        {"0::/user.slice/user@1000.service/app.slice/com.calmora.CalmoraHelper.service.d\n", false},
        {"0::/user.slice/user@1000.service/session.slice/run-u12.scope\n", false},
        {"0::/\n", false},
        {"", false},
    };
    for (const auto& [text, inUnit] : cases)
        EXPECT_EQ(cgroupNamesUnit(text, unit), inUnit) << text;
}

TEST(FlatpakApplicationId, FromTheFirstOperandOfAFlatpakRunLine)
{
    using Arguments = std::vector<std::string>;
    // An option written as two words takes the next word as its value, so gimp-2.10 is not
    // mistaken for the operand, and "--command x" alone leaves none. "--" ends the options, and a
    // branch after the id, as in org.example.App//beta, is cut off. The program must be named
    // flatpak exactly, with or without a folder.
    const std::vector<std::pair<Arguments, std::optional<std::string>>> cases{
        {{"/usr/bin/flatpak", "run", "--branch=stable", "--arch=x86_64", "--command=firefox",
          "--file-forwarding", "org.mozilla.firefox", "@@u", "@@"},
         "org.mozilla.firefox"},
        {{"flatpak", "run", "--command", "gimp-2.10", "org.gimp.GIMP", "--new"}, "org.gimp.GIMP"},
        {{"flatpak", "run", "org.example.App//beta"}, "org.example.App"},
        {{"flatpak", "run", "--", "org.example.App"}, "org.example.App"},
        {{"flatpak", "install", "org.example.App"}, std::nullopt},
        {{"/usr/bin/notflatpak", "run", "org.example.App"}, std::nullopt},
        {{"flatpak", "run", "--command", "x"}, std::nullopt},
        {{"flatpak", "run", "not-an-id"}, std::nullopt},
        {{"flatpak", "run"}, std::nullopt},
    };
    for (const auto& [arguments, id] : cases) {
        // Joined only to label a failure; the function gets the separate arguments.
        std::string line;
        for (const auto& argument : arguments)
            line += argument + " ";
        EXPECT_EQ(flatpakIdFromCommandLine(arguments), id) << line;
    }
}

TEST(ProcessStamp, IsTheCommandAndTheStartTimeOfAStatLine)
{
    // The 4th to the 21st field.
    const std::string tail = " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18";
    // The tail fills the fields up to the 21st, so the number after it is the 22nd, the start
    // time. A line that stops before it, has no number there or lacks the parentheses gives
    // nothing.
    const std::vector<std::pair<std::string, std::optional<ProcessStamp>>> cases{
        {"42 (sleep) S" + tail + " 987654 20 21\n", ProcessStamp{987654, "sleep"}},
        // A command may hold spaces and parentheses; only the last ')' ends it.
        {"42 (a (b) c) R" + tail + " 77", ProcessStamp{77, "a (b) c"}},
        {"42 (sleep) S" + tail, std::nullopt},
        {"42 (sleep) S" + tail + " x1", std::nullopt},
        {"42 sleep S" + tail + " 5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, stamp] : cases)
        EXPECT_EQ(processStampFromStat(text), stamp) << text;
}

TEST(ProcessStamp, OfARunningProcessStaysTheSameAndOfNoneIsNothing)
{
    const auto stamp = processStamp(::getpid());
    ASSERT_TRUE(stamp);
    EXPECT_GT(stamp->startTime, 0u);
    EXPECT_EQ(stamp->commandName, commandName(::getpid()));
    // A second reading must equal the first, or a stamp could not be used to recognise a process.
    EXPECT_EQ(processStamp(::getpid()), stamp);
    // No process in /proc has the id 0.
    EXPECT_EQ(processStamp(0), std::nullopt);
}

TEST(ProcessHandle, SaysWhenItsProcessHasEnded)
{
    ProcProcessSource processes;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child sleeps until it is killed. It leaves by _exit, so it can never go on to run the
    // remaining tests as a second copy of this program.
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    // Taken while the child is alive, since an ended process can no longer be followed.
    const auto handle = processes.follow(child);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->hasEnded());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has reaped the child by now, so no zombie keeps its id in /proc. The old handle
    // reports the end, and following the same id again finds nothing.
    EXPECT_TRUE(handle->hasEnded());
    EXPECT_EQ(processes.follow(child), nullptr);
}

TEST(ProcessList, ReadsOurOwnCommandLineAndFindsNoSandbox)
{
    const auto arguments = commandLine(::getpid());
    ASSERT_TRUE(arguments);
    ASSERT_FALSE(arguments->empty());
    // glibc keeps argv[0] in this variable, so the first argument must come back whole and
    // unaltered.
    EXPECT_EQ(arguments->front(), program_invocation_name);
    // Holds as long as the tests are themselves run outside a Flatpak sandbox.
    EXPECT_EQ(flatpakApplicationId(::getpid()), std::nullopt);
    EXPECT_EQ(commandLine(0), std::nullopt);
}

} // namespace
} // namespace calmora::platform
