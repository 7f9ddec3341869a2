#include "block/HelperMain.h"

#include "block/BlockExecutorContainer.h"
#include "helperlink/ApplicationLoop.h"
#include "helperlink/ConsoleHelperDelegate.h"
#include "helperlink/HelperServices.h"
#include "helperlink/LinkListener.h"
#include "helperlink/LinkServiceNames.h"
#include "network/DataSynchronizer.h"
#include "platform/BundleLocator.h"
#include "records/HelperLog.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace calmora {

namespace {

// Turns SIGTERM and SIGINT into an orderly end of the main loop. The signals are blocked in every
// thread (the mask is inherited, so this runs before any thread starts) and taken by one waiting
// thread; SIGUSR2 only wakes that thread when the helper ends for another reason.
class TerminationSignals {
public:
    explicit TerminationSignals(std::shared_ptr<ApplicationLoop> loop)
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        m_thread = std::thread([this, loop] {
            int signal = 0;
            while (sigwait(&m_signals, &signal) == 0) {
                if (signal == SIGUSR2)
                    return;
                loop->terminate(0);
            }
        });
    }
    ~TerminationSignals()
    {
        pthread_kill(m_thread.native_handle(), SIGUSR2);
        m_thread.join();
    }
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    sigset_t m_signals{};
    std::thread m_thread;
};

} // namespace

int helperMain()
{
    auto loop = std::make_shared<ApplicationLoop>();
    TerminationSignals signals(loop);

    HelperLog::setup("helper");
    const auto bundle = platform::currentBundlePath();
    HelperLog::log("Helper started " + (bundle ? bundle->string() : std::string{}));

    const auto runner = BlockExecutorContainer::shared();
    HelperServices services;
    services.sessionRunner = runner;
    services.withDefaults(loop);
    auto delegate = std::make_shared<ConsoleHelperDelegate>(services);

    LinkListener listener(std::string(kHelperServiceName),
                          [](const std::string& line) { HelperLog::log(line); });
    listener.setDelegate(delegate);
    std::string error;
    if (!listener.resume(error)) {
        // Most likely another helper serves this user: two runners would run the same sessions.
        HelperLog::log("Failed to listen on the helper link: " + error);
        HelperLog::log("Helper exited");
        return 1;
    }

    runner->start();
    const auto synchronizer = DataSynchronizer::shared();
    setHelperDelegate(delegate, synchronizer.get());

    const int status = loop->run();

    // A running session stays in "config.json" and is resumed at the next start.
    listener.invalidate();
    runner->stopAndJoin();
    synchronizer->quit();
    setHelperDelegate(nullptr, synchronizer.get());
    HelperLog::log("Helper exited");
    return status;
}

} // namespace calmora
