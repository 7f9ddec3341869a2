#pragma once

#include "helperlink/BrisktideAppProtocol.h"
#include "helperlink/HelperServices.h"
#include "helperlink/LinkConnection.h"
#include "helperlink/LinkListener.h"
#include "network/SyncNotifier.h"
#include "platform/SerialQueue.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

class DataSynchronizer;

// The helper's listener delegate: gives every connection its own BrisktideHelper. It also holds the
// connection back to the main program (`appConnection`, found at the start or set by setAppEndpoint:)
// and sends the notices over it, in order, from a queue of its own: the session runner and the
// synchroniser only queue them, so a program that stops reading never holds them up. Nothing is sent
// while the connection is empty. A notice that cannot be sent within kNoticeBounds gives the connection
// up, logged once, and keeps its endpoint: the program's socket is tried again, from the queue, at the
// next session start and at the next notice once a pause has passed; other notices go nowhere meanwhile.
class ConsoleHelperDelegate final : public LinkListener::Delegate, public SyncNotifier {
public:
    // How long a notice waits for the main program: to take the connection, and to take the notice.
    // The program accepts and reads on threads of its own, and its socket holds some hundred notices
    // unread, so a live program keeps within both; one that does not has stopped. The short connect
    // bound also keeps a starting helper, which looks for the program before it serves, from waiting.
    static constexpr LinkConnection::SendBounds kNoticeBounds{std::chrono::milliseconds(500),
                                                              std::chrono::seconds(2)};
    // The notices that wait to be sent at most; more, while the program takes none, are dropped.
    static constexpr std::size_t kMaxWaitingNotices = 64;
    // How long after a connection was given up (or tried again in vain) a notice other than a session
    // start tries the program's socket again. Twice a notice's whole bound (2.5 seconds), so tries at a
    // program still frozen take the queue a third of its time at most; short beside the time between
    // session changes, so a program that reads again soon hears of the next one.
    static constexpr std::chrono::seconds kReconnectPause{5};

    // `reconnectPause` is kReconnectPause except in tests.
    explicit ConsoleHelperDelegate(HelperServices services,
                                   std::chrono::milliseconds reconnectPause = kReconnectPause);
    // The notices still queued go first; none of them connects again, so a helper that ends waits on
    // no frozen program.
    ~ConsoleHelperDelegate() override;

    bool shouldAcceptNewConnection(LinkListener& listener, LinkServerConnection& connection) override;

    std::shared_ptr<LinkConnection> appConnection() const;
    // Replaces the connection, whose notices are then sent within kNoticeBounds, and forgets the endpoint
    // of one given up; the old one is released without being closed first.
    void setAppConnection(std::shared_ptr<LinkConnection> connection);
    // Takes the main program's listener as the connection when one of our own user answers on its
    // socket: a helper that starts again while the program runs is handed no endpoint. Nothing is
    // logged when no program listens, or when its listener takes no connection within kNoticeBounds.
    void connectToListeningApp();

    void notifySessionStarted();
    void notifySessionEnded(std::int64_t duration);
    void notifySessionHistoryChanged() override;
    void notifyScheduleChanged() override;
    void notifyBlocklistChanged() override;

private:
    using Notice = std::function<void(BrisktideAppProtocol& app)>;
    // When a notice may connect again to the endpoint of a connection given up: a session start at once,
    // as the program shows it at once; the rest once the pause has passed.
    enum class Reconnect { afterPause, atOnce };
    // Queues `notice` when there is a connection to send it over, or one to make again.
    void notifyApp(Notice notice, Reconnect reconnect = Reconnect::afterPause);
    // On the queue: sends `notice` over the connection of the moment, or connects again first.
    void sendNotice(const Notice& notice, Reconnect reconnect);
    // With m_mutex held: whether the endpoint of a connection given up is to be tried now.
    bool reconnectIsDue(Reconnect reconnect) const;
    // On the queue: connects to the kept endpoint within kNoticeBounds and sends `notice`; the connection
    // is taken again once the notice went out, else the pause starts anew.
    void reconnectAndSend(const Notice& notice, Reconnect reconnect);
    // Empties the connection, when it still is `connection`, keeps its endpoint and logs why.
    void giveUpAppConnection(const std::shared_ptr<LinkConnection>& connection, const std::string& reason);

    HelperServices m_services;
    const std::chrono::milliseconds m_reconnectPause;
    mutable std::mutex m_mutex;
    std::shared_ptr<LinkConnection> m_appConnection;
    // The socket of the connection given up, while no other is handed over, and when it failed last.
    std::optional<std::string> m_keptEndpoint;
    std::chrono::steady_clock::time_point m_lastFailure;
    // Set while notices are being dropped for a full queue, so that is logged once.
    std::atomic<bool> m_droppingNotices{false};
    std::atomic<bool> m_ending{false};
    // Last member: destroyed first, so a notice being sent still finds everything above.
    platform::SerialQueue m_notices;
};

// The helper's one delegate, process-wide; empty until the helper's entry sets it (and always in the
// main program, so notices sent through it there go nowhere).
std::shared_ptr<ConsoleHelperDelegate> helperDelegate();
// Sets the delegate and, with a synchroniser given (the helper's entry passes DataSynchronizer::shared()),
// makes the delegate its notifier, so downloaded changes reach the main program.
void setHelperDelegate(std::shared_ptr<ConsoleHelperDelegate> delegate, DataSynchronizer* synchronizer);

} // namespace calmora
