#pragma once

// What the session-pass benchmarks share: a private home, extra sleeping processes, an installed
// application to block, and a session runner with a session running that blocks it, 3 more
// applications and 50 hosts.
#include "../tests/block/QuietRunner.h"
#include "block/BlockExecutorContainer.h"
#include "blocklists/AppListQuery.h"
#include "records/Configuration.h"
#include "records/User.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace calmora::bench {

namespace fs = std::filesystem;

// A private home for everything the engine writes, with no display and no session bus to begin with.
struct BenchHome {
    BenchHome()
    {
        folder = fs::temp_directory_path() / ("calmora-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The application to block: a copy of a small system program that a desktop entry installs.
        blockedApp = folder / "programs" / "fakeapp";
        fs::create_directories(blockedApp.parent_path());
        fs::copy_file("/bin/sleep", blockedApp);
        fs::create_directories(folder / "data/applications");
        std::ofstream(folder / "data/applications/fakeapp.desktop")
            << "[Desktop Entry]\nType=Application\nName=FakeApp\nExec=" << blockedApp.string()
            << " %U\nCategories=Utility;\n";
        AppListQuery::clearShared();
    }
    ~BenchHome()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    fs::path blockedApp;
};

inline BenchHome& home()
{
    static BenchHome instance;
    return instance;
}

class SleepingProcesses {
public:
    explicit SleepingProcesses(int count)
    {
        char sleepProgram[] = "sleep";
        char seconds[] = "600";
        char* argv[] = {sleepProgram, seconds, nullptr};
        for (int made = 0; made < count; ++made) {
            pid_t pid = -1;
            if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~SleepingProcesses()
    {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    SleepingProcesses(const SleepingProcesses&) = delete;
    SleepingProcesses& operator=(const SleepingProcesses&) = delete;

private:
    std::vector<pid_t> m_pids;
};

inline BlocklistPtr blocklistOf4AppsAnd50Hosts()
{
    auto blocklist = std::make_shared<Blocklist>("bench", "Bench");
    std::vector<AppInfoPtr> apps;
    for (const auto* name : {"Slack", "Discord", "Steam"})
        apps.push_back(std::make_shared<AppInfo>(name, "Chat", std::string("/usr/bin/") + name, true));
    apps.push_back(std::make_shared<AppInfo>("FakeApp", "Chat", home().blockedApp.string(), true));
    blocklist->blockedAppCategories.push_back(std::make_shared<AppCategory>("Chat", apps, false));
    for (int host = 0; host < 50; ++host)
        blocklist->customWebsites.push_back("site" + std::to_string(host) + ".example");
    return blocklist;
}

// A runner of `environment`'s executor parts that passes without pausing, notifies nobody and syncs
// nothing, with its session started by a first pass.
inline std::unique_ptr<BlockExecutorContainer>
runnerWithASession(BlockExecutorContainer::Environment environment)
{
    home();
    Configuration::setShared(nullptr);
    User::setCurrent(std::make_shared<User>("bench-user"));
    auto runner = std::make_unique<BlockExecutorContainer>(
        test::quietRunnerEnvironment(std::move(environment.executor)));
    auto session = std::make_shared<BlockSession>();
    session->mode = "Bench";
    session->startTime = std::chrono::system_clock::now();
    session->endTime = *session->startTime + std::chrono::hours(10);
    session->blocklist = blocklistOf4AppsAnd50Hosts();
    session->exceptionlist = std::make_shared<Blocklist>("exceptionlist", "Exception List");
    runner->acceptSession(session);
    runner->runPass();
    return runner;
}

inline void stopSession(BlockExecutorContainer& runner)
{
    runner.stopCurrentSession();
    runner.runPass();
    User::setCurrent(nullptr);
}

} // namespace calmora::bench
