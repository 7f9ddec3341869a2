// The home page over a long history (--years=1,10 by default, --sessions-per-year=1300, several sessions
// a day): how long from the page's creation until its statistics row (this week's chart and both streaks)
// is shown, and how long a switch of the week selector takes until the chosen week is drawn. Both are
// measured with the interface thread's event loop running, as a person sees them; the limits are 50 ms
// and 10 ms. No helper runs: its question fails at once and changes nothing measured here.

#include "BenchHistory.h"
#include "BenchReporter.h"
#include "BenchSizes.h"

#include "app/controls/StyleSegmentedControl.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "records/User.h"
#include "screens/home/FocusTimeView.h"
#include "screens/home/HomePages.h"
#include "screens/home/HomeViewController.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

using namespace calmora;
using namespace std::chrono;

const platform::TimePoint kNow = floor<seconds>(system_clock::now());
std::map<int, std::string> users;

// Runs the event loop until `signal` of `sender` fires; the time it took, in seconds.
template <class Sender, class Signal>
double timeUntil(Sender* sender, Signal signal, const std::function<void()>& start)
{
    QEventLoop loop;
    const auto connection = QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const auto begin = steady_clock::now();
    start();
    loop.exec();
    QObject::disconnect(connection);
    return duration<double>(steady_clock::now() - begin).count();
}

struct Container {
    Container()
    {
        PageFactory factory;
        addHomePages(factory);
        window = std::make_unique<NSNavigationContainerController>(factory);
        window->resize(980, 752);
        window->show();
    }
    std::unique_ptr<NSNavigationContainerController> window;
};

void signIn(int years)
{
    auto user = std::make_shared<User>(users.at(years));
    User::setCurrent(user);
}

void statisticsRow(benchmark::State& state)
{
    signIn(static_cast<int>(state.range(0)));
    Container container;
    for (auto _ : state) {
        container.window->popAll();
        QCoreApplication::processEvents(); // the old page goes before the clock starts
        HomeViewController* home = nullptr;
        // The page is made and loaded inside the measured span; its signal is connected just after.
        const auto begin = steady_clock::now();
        container.window->pushController(QStringLiteral("Home"));
        home = qobject_cast<HomeViewController*>(container.window->topViewController());
        QEventLoop loop;
        QObject::connect(home, &HomeViewController::statisticsShown, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(duration<double>(steady_clock::now() - begin).count());
    }
}

void weekSwitch(benchmark::State& state)
{
    signIn(static_cast<int>(state.range(0)));
    Container container;
    container.window->pushController(QStringLiteral("Home"));
    auto* home = qobject_cast<HomeViewController*>(container.window->topViewController());
    timeUntil(home, &HomeViewController::statisticsShown, [] {});
    FocusTimeView* view = home->focusTimeView;
    int segment = FocusTimeView::kThisWeekSegment;
    for (auto _ : state) {
        segment = segment == FocusTimeView::kThisWeekSegment ? FocusTimeView::kLastWeekSegment
                                                             : FocusTimeView::kThisWeekSegment;
        state.SetIterationTime(timeUntil(view, &FocusTimeView::weekShown, [&] {
            view->weekSelectView->setSelectedSegment(segment);
            view->weekChanged();
        }));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const auto sizes = bench::takeHistorySizes(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    test::TempHome home;
    test::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (const int years : sizes.years) {
        users[years] = "bench-home-" + std::to_string(years);
        bench::makeHistory(home.baseFolder(), users[years], years, sizes.sessionsPerYear, kNow);
    }

    const std::map<std::string, double> limits{{"statistics row", 50.0}, {"week switch", 10.0}};
    using Run = void (*)(benchmark::State&);
    const std::pair<const char*, Run> runs[] = {{"statistics row", statisticsRow},
                                                {"week switch", weekSwitch}};
    for (const auto& [name, function] : runs) {
        auto* registered = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
        registered->UseManualTime();
        for (const int years : sizes.years)
            registered->Arg(years);
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-15s %7s %10s %10s %14s\n", "", "years", "ms", "limit ms", "ratio to limit");
    for (const auto& [name, bySize] : reporter.milliseconds)
        for (const auto& [years, ms] : bySize)
            std::printf("%-15s %7d %10.3f %10.1f %14.3f\n", name.c_str(), years, ms, limits.at(name),
                        ms / limits.at(name));
    benchmark::Shutdown();
    User::setCurrent(nullptr);
    return 0;
}
