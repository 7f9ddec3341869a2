// Drives the helper's session runner, with the helper's website blocker and a running session, through
// PASSES passes as fast as they go (default 3600) with EXTRA extra sleeping processes (default 300), on
// the X display DISPLAY when one is given, and prints its own memory at the start, after the first
// hundred passes and at the end: "LABEL RSS_KiB PRIVATE_KiB ANONYMOUS_KiB", one line each. Usage:
//   sessionPassMemoryDriver [PASSES [EXTRA [DISPLAY]]]
// sessionPass_bench runs it and reports the figures.
#include "SessionPassSetup.h"
#include "block/BlockEngineServices.h"
#include "block/LocalFileServer.h"
#include "platform/FakeSystemProxySettings.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace calmora;
using namespace calmora::bench;

namespace {

void reportMemory(const char* label)
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    long long rss = 0, privateClean = 0, privateDirty = 0, anonymous = 0;
    std::string line;
    while (std::getline(rollup, line)) {
        const auto value = [&](const char* key, long long& into) {
            if (line.starts_with(key))
                into = std::stoll(line.substr(std::string_view(key).size()));
        };
        value("Rss:", rss);
        value("Private_Clean:", privateClean);
        value("Private_Dirty:", privateDirty);
        value("Anonymous:", anonymous);
    }
    std::printf("%s %lld %lld %lld\n", label, rss, privateClean + privateDirty, anonymous);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int passes = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3600;
    const int extra = argc > 2 ? std::atoi(argv[2]) : 300;
    home();
    if (argc > 3)
        ::setenv("DISPLAY", argv[3], 1);
    SleepingProcesses sleeping(extra);

    BlockExecutorContainer::Environment environment;
    environment.executor.services = blockEngineServices(
        std::make_shared<LocalFileServer>(0), std::make_shared<platform::FakeSystemProxySettings>());
    const auto runner = runnerWithASession(std::move(environment));
    reportMemory("start");
    for (int pass = 1; pass <= passes; ++pass) {
        runner->runPass();
        if (pass == 100)
            reportMemory("after100");
    }
    reportMemory("end");
    stopSession(*runner);
    return 0;
}
