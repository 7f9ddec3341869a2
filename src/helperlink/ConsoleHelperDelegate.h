#pragma once

#include "helperlink/HelperServices.h"
#include "helperlink/LinkConnection.h"
#include "helperlink/LinkListener.h"
#include "network/SyncNotifier.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace calmora {

class DataSynchronizer;

// The helper's listener delegate: gives every connection its own BrisktideHelper. It also holds the
// connection back to the main program (`appConnection`, found at the start or set by setAppEndpoint:)
// and sends the notices over it; nothing is sent while it is empty, and a failed notice is only logged.
class ConsoleHelperDelegate final : public LinkListener::Delegate, public SyncNotifier {
public:
    explicit ConsoleHelperDelegate(HelperServices services);

    bool shouldAcceptNewConnection(LinkListener& listener, LinkServerConnection& connection) override;

    std::shared_ptr<LinkConnection> appConnection() const;
    // Replaces the connection; the old one is released without being closed first.
    void setAppConnection(std::shared_ptr<LinkConnection> connection);
    // Takes the main program's listener as the connection when one of our own user answers on its
    // socket: a helper that starts again while the program runs is handed no endpoint. Nothing is
    // logged when no program listens.
    void connectToListeningApp();

    void notifySessionStarted();
    void notifySessionEnded(std::int64_t duration);
    void notifySessionHistoryChanged() override;
    void notifyScheduleChanged() override;
    void notifyBlocklistChanged() override;

private:
    template <typename Call>
    void notifyApp(Call&& call);

    HelperServices m_services;
    mutable std::mutex m_mutex;
    std::shared_ptr<LinkConnection> m_appConnection;
};

// The helper's one delegate, process-wide; empty until the helper's entry sets it (and always in the
// main program, so notices sent through it there go nowhere).
std::shared_ptr<ConsoleHelperDelegate> helperDelegate();
// Sets the delegate and, with a synchroniser given (the helper's entry passes DataSynchronizer::shared()),
// makes the delegate its notifier, so downloaded changes reach the main program.
void setHelperDelegate(std::shared_ptr<ConsoleHelperDelegate> delegate, DataSynchronizer* synchronizer);

} // namespace calmora
