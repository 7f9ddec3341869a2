#include "block/HelperMain.h"

#include "block/BlockExecutorContainer.h"
#include "helperlink/ApplicationLoop.h"
#include "helperlink/ConsoleHelperDelegate.h"
#include "helperlink/HelperServices.h"
#include "helperlink/LinkListener.h"
#include "helperlink/LinkServiceNames.h"
#include "helperlink/UserNotification.h"
#include "network/DataSynchronizer.h"
#include "platform/BundleLocator.h"
#include "platform/CommandRunner.h"
#include "platform/UnixSocket.h"
#include "records/BtConfig.h"
#include "records/HelperLog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <thread>

namespace calmora {

namespace {

// Turns SIGTERM and SIGINT into an orderly end of the main loop. The handler only writes the signal's
// number into a pipe (all a handler may safely do); a thread of ours reads it and ends the loop. No
// signal mask is changed, so the programs the helper starts inherit none.
std::atomic<int> signalPipeWriter{-1};

void onTerminationSignal(int signal)
{
    const int saved = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] auto written = ::write(signalPipeWriter.load(), &number, 1);
    errno = saved;
}

class TerminationSignals {
public:
    explicit TerminationSignals(std::shared_ptr<ApplicationLoop> loop)
    {
        if (::pipe2(m_pipe, O_CLOEXEC) != 0)
            return;
        signalPipeWriter = m_pipe[1];
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        m_thread = std::thread([this, loop] {
            char number = 0;
            while (::read(m_pipe[0], &number, 1) == 1 && number != kStop)
                loop->terminate(0);
        });
    }
    ~TerminationSignals()
    {
        if (!m_thread.joinable())
            return;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        const char stop = kStop;
        [[maybe_unused]] auto written = ::write(m_pipe[1], &stop, 1);
        m_thread.join();
        signalPipeWriter = -1;
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    static constexpr char kStop = 0;
    int m_pipe[2]{-1, -1};
    std::thread m_thread;
};

// A user service starts with a soft limit of open descriptors far below what it may have; the local
// server keeps its connections to a quarter of the limit, the rest are for the helper's own files, its
// link and its records, so the helper takes all it may. The programs it starts get the limit it
// started with.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    platform::setDescriptorLimitForPrograms(limit.rlim_cur);
    if (limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        HelperLog::log(std::string("Failed to raise the limit of open files: ") + std::strerror(errno));
}

// What to log when a listener of our own user answers on the helper link's socket: another helper
// serves this user there.
std::optional<std::string> helperServingElsewhere(const LinkListener& listener)
{
    const auto path = listener.endpoint().socketPath;
    std::string error;
    const auto other = platform::UnixSocket::connectToOwnUser(path, error);
    if (!other)
        return std::nullopt;
    const auto pid = other->peerProcessId();
    return "Another helper already serves this user on " + path +
           (pid ? " (process " + std::to_string(*pid) + ")" : std::string{}) + "; this one ends";
}

} // namespace

int helperMain(HelperDesktop desktop)
{
    auto loop = std::make_shared<ApplicationLoop>();
    TerminationSignals signals(loop);

    HelperLog::setup("helper");
    raiseDescriptorLimit();
    BtConfig::secureBaseFolder();
    const auto bundle = platform::currentBundlePath();
    HelperLog::log("Helper started " + (bundle ? bundle->string() : std::string{}));

    BlockExecutorContainer::Environment environment;
    environment.executor.services = helperBlockEngineServices(desktop.windows, desktop.notifier);
    BlockExecutorContainer::setShared(std::make_shared<BlockExecutorContainer>(std::move(environment)));
    const auto runner = BlockExecutorContainer::shared();
    HelperServices services;
    services.sessionRunner = runner;
    if (const auto notifier = desktop.notifier)
        services.notify = [notifier](const std::string& title, const std::string& text) {
            deliverUserNotification(*notifier, title, text);
        };
    services.withDefaults(loop);
    auto delegate = std::make_shared<ConsoleHelperDelegate>(services);

    // Everything a request reaches is in place before the listener serves: when the service manager
    // started us for a connection, its first requests (setAppEndpoint: among them) are already queued.
    const auto synchronizer = DataSynchronizer::shared();
    setHelperDelegate(delegate, synchronizer.get());
    // A main program that runs already handed its endpoint to an earlier helper (this one may have been
    // started again after a crash): its notices go to that program's listener until an endpoint comes.
    // Before the listener serves, so that an endpoint handed in a request replaces it.
    delegate->connectToListeningApp();
    LinkListener listener(std::string(kHelperServiceName),
                          [](const std::string& line) { HelperLog::log(line); });
    listener.setDelegate(delegate);
    std::string error;
    if (!listener.resume(error)) {
        // Two helpers would run the same sessions: where another one serves, this one has nothing to do
        // and ends as a helper ends by itself, so that its service is not restarted for it.
        const auto other = helperServingElsewhere(listener);
        HelperLog::log(other ? *other : "Failed to listen on the helper link: " + error);
        synchronizer->quit();
        setHelperDelegate(nullptr, synchronizer.get());
        if (other)
            return 0;
        HelperLog::log("Helper exited");
        return 1;
    }
    // Only the helper that holds the socket runs sessions; requests before this wait in the runner.
    runner->start();

    const int status = loop->run();

    // A running session stays in "config.json" and is resumed at the next start.
    listener.invalidate();
    runner->stopAndJoin();
    // What the session started on threads of its own ends here, before the process tears down what
    // those threads use.
    runner->releaseExecutor();
    synchronizer->quit();
    setHelperDelegate(nullptr, synchronizer.get());
    HelperLog::log("Helper exited");
    return status;
}

} // namespace calmora
