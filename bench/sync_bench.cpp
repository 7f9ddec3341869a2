// Synchronisation passes against the stand-in web service over loopback: an idle pass (nothing to send
// or fetch) at every history size given (--years=1,2,5,10, --sessions-per-year=1300), against an idle
// pass over an empty history; and a pass that uploads 1,000 sessions, against a plain loop of the same
// 1,000 requests and against the 1 s it must stay under.

#include "BenchReporter.h"
#include "BenchSizes.h"
#include "StandinHarness.h"

#include "network/DataSynchronizer.h"
#include "network/ServerRequest.h"
#include "network/ServiceSettings.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Transaction.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

namespace {

using namespace calmora;
using namespace std::chrono;
using platform::TimePoint;

// Prepares accounts and local histories, times synchronisation passes over them and prints how the
// times compare. main builds the shared home, service and historyUsers first, because the
// benchmark functions read them as globals. Those functions get their synchronizers from
// synchronizerFor, and addSessions writes the sessions that a pass finds in the local history.
// While the benchmarks run, standard output leads to /dev/null, and the ratios are printed from
// the reporter's collected times once it is restored.
constexpr int kUploads = 1000;

struct Service {
    test::TempDir settings;
    standin::StandinHarness standin;
    std::unique_ptr<ServerRequest> server;

    Service()
    {
        standin.writeServiceJson(settings.path());
        server = std::make_unique<ServerRequest>(
            ServiceSettings::load(std::nullopt, settings.path() / "service.json"));
    }

    // A fresh account of the stand-in and its access token.
    std::string newAccount()
    {
        // Shared by all calls, so no two accounts of a run get the same name.
        static int count = 0;
        const auto userId =
            standin->createUser("bench" + std::to_string(++count) + "@example.com", "Secret-123");
        return standin->issueTokens(userId).accessToken;
    }
};

std::unique_ptr<test::TempHome> home;
std::unique_ptr<Service> service;
std::map<int, std::string> historyUsers; // local user per size in years (0: empty history)

// `count` finished sessions in the local history of `userId`, ending now; synced or not.
void addSessions(const std::string& userId, long count, seconds spacing, bool synced,
                 const std::string& prefix)
{
    std::filesystem::create_directories(home->baseFolder() / "users" / userId);
    SessionHistory history(userId, false);
    // One transaction holds all the inserts; otherwise SQLite would commit each one separately. If
    // an insert throws, the destructor rolls the batch back.
    SQLite::Transaction transaction(*history.db());
    const TimePoint now = floor<seconds>(system_clock::now());
    for (long i = 0; i < count; ++i) {
        SessionHistoryItem item;
        item.sessionId = prefix + std::to_string(i);
        item.mode = "Work";
        // Counts back from now, newest first: at 30 minutes' spacing, session 0 runs from 30 to 5
        // minutes ago and session 1 from 60 to 35. Spacing of at least 25 minutes keeps sessions
        // from overlapping.
        item.startTime = item.actualStartTime = now - spacing * (i + 1);
        item.endTime = item.actualEndTime = item.startTime + minutes(25);
        item.synced = synced;
        history.insert(item);
    }
    transaction.commit();
}

std::unique_ptr<DataSynchronizer> synchronizerFor(const std::string& userId, const std::string& token,
                                                  bool sessionsOnly)
{
    DataSynchronizer::Environment environment;
    // Captures copies, because the synchronizer keeps this function after the reference parameters
    // may be gone.
    environment.currentUser = [userId, token](bool) {
        return DataSynchronizer::UserSnapshot{userId, *User::userFolderFor(userId), token};
    };
    environment.log = [](const std::string&) {
    };
    // A borrowed pointer: the synchronizer must not be used after service is reset.
    environment.server = service->server.get();
    auto synchronizer = std::make_unique<DataSynchronizer>(std::move(environment), false);
    synchronizer->syncSchedules = !sessionsOnly;
    synchronizer->syncBlocklists = !sessionsOnly;
    return synchronizer;
}

// The library may call this several times while it settles on an iteration count; each call takes
// a new account and repeats the untimed first pass.
void idlePass(benchmark::State& state)
{
    const auto synchronizer =
        synchronizerFor(historyUsers.at(static_cast<int>(state.range(0))), service->newAccount(), false);
    synchronizer->sync(); // the first pass fetches everything; the ones after it ask for changes only
    for (auto _ : state)
        synchronizer->sync();
}

void uploadPass(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A user and account per round, so every timed pass starts with 1,000 unsynced sessions.
        // The user name also prefixes the session ids, giving upload1-0 to upload1-999 in the
        // first round.
        const std::string userId = "upload" + std::to_string(++round);
        addSessions(userId, kUploads, minutes(30), false, userId + "-");
        const auto synchronizer = synchronizerFor(userId, service->newAccount(), true);
        state.ResumeTiming();
        synchronizer->sync();
        state.PauseTiming();
        // A pass that sent fewer sessions would look fast, so its time is rejected.
        if (synchronizer->numUploadedItems != kUploads)
            state.SkipWithError("not every session was uploaded");
        // The timer has to be running again when the next round pauses it.
        state.ResumeTiming();
    }
}

// Builds sessions with the same mode and times as addSessions but keeps them in memory, so the
// timed part holds the requests without any reading of a local history.
void plainUploadLoop(benchmark::State& state)
{
    std::vector<SessionHistoryItem> items;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string token = service->newAccount();
        items.clear();
        const TimePoint now = floor<seconds>(system_clock::now());
        for (int i = 0; i < kUploads; ++i) {
            SessionHistoryItem item;
            item.sessionId = "plain" + std::to_string(round) + "-" + std::to_string(i);
            item.mode = "Work";
            item.startTime = item.actualStartTime = now - minutes(30) * (i + 1);
            item.endTime = item.actualEndTime = item.startTime + minutes(25);
            items.push_back(item);
        }
        ++round;
        state.ResumeTiming();
        for (const auto& item : items)
            benchmark::DoNotOptimize(service->server->uploadSession(item, token));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Runs before the library parses the rest, since an argument that nobody has taken ends the
    // program below.
    const auto sizes = bench::takeHistorySizes(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    home = std::make_unique<test::TempHome>();
    service = std::make_unique<Service>();
    // The baseline user has a folder but no sessions.
    historyUsers[0] = "idle0";
    std::filesystem::create_directories(home->baseFolder() / "users" / "idle0");
    for (const int years : sizes.years) {
        historyUsers[years] = "idle" + std::to_string(years);
        const long count = static_cast<long>(years) * sizes.sessionsPerYear;
        // Spreads the sessions evenly over the years: 1,300 in one year gives 31,536,000 / 1,300,
        // cut to 24,258 s, about 6 h 44 min. The count divides here, so it must not be zero.
        // Marked synced, they leave a pass nothing to upload.
        addSessions(historyUsers[years], count, duration_cast<seconds>(hours(24 * 365) * years) / count, true,
                    "s");
    }

    auto* idle = benchmark::RegisterBenchmark("idle_pass", idlePass)->Unit(benchmark::kMillisecond);
    for (const auto& [years, user] : historyUsers)
        idle->Arg(years);
    benchmark::RegisterBenchmark("upload_1000_pass", uploadPass)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("upload_1000_plain_loop", plainUploadLoop)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

    // The web client prints every reply on standard output; the figures go to the terminal beside it.
    std::fflush(stdout);
    // Keeps the real output open under a second descriptor, both for the figures and for restoring
    // it afterwards.
    const int terminal = ::dup(STDOUT_FILENO);
    std::ofstream figures("/dev/fd/" + std::to_string(terminal));
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    bench::SummaryReporter reporter;
    reporter.SetOutputStream(&figures);
    reporter.SetErrorStream(&figures);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Flushed while output still leads to /dev/null; replies left in the buffers would otherwise
    // appear on the terminal after the restore.
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(terminal, STDOUT_FILENO);
    ::close(terminal);

    // A benchmark left out by a filter yields an empty map here, and the table is skipped.
    const auto& idleMs = reporter.milliseconds["idle_pass"];
    if (idleMs.count(0)) {
        std::printf("\nidle pass, against an idle pass over an empty history (%.2f ms):\n", idleMs.at(0));
        for (const auto& [years, ms] : idleMs)
            if (years > 0)
                std::printf("  %2d years (%6d sessions): %8.2f ms  ratio %.2f\n", years,
                            years * sizes.sessionsPerYear, ms, ms / idleMs.at(0));
    }
    // A missing result reads as 0, which the check below uses to avoid dividing by it. With 600 ms
    // against 500 ms the ratios are 1.20 to the loop and 0.60 to the limit.
    const double pass = reporter.milliseconds["upload_1000_pass"][0];
    const double plain = reporter.milliseconds["upload_1000_plain_loop"][0];
    if (pass > 0 && plain > 0)
        std::printf("\n1,000 uploads: pass %.0f ms, plain loop of the same requests %.0f ms\n"
                    "  ratio pass/plain loop %.2f, ratio pass/1 s limit %.2f\n",
                    pass, plain, pass / plain, pass / 1000.0);

    // Released in reverse order of creation, the service before the home folder.
    service.reset();
    home.reset();
    benchmark::Shutdown();
    return 0;
}
