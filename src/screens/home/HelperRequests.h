#pragma once

#include "helperlink/BrisktideHelperProtocol.h"
#include "helperlink/HelperProxy.h"
#include "records/BlockSession.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace calmora {

// How the pages of this area talk to the helper: each request goes out on a new connection to the
// helper's service, off the interface thread, so nothing the person sees waits for the helper.
class HelperRequests {
public:
    HelperRequests() = delete;

    using Call =
        std::function<void(BrisktideHelperProtocol& helper, BrisktideHelperProtocol::TextReply reply)>;
    using Done = std::function<void(const std::optional<std::string>& reply)>;

    // How long a page waits for an answer before it takes the helper as silent.
    static constexpr std::chrono::seconds kReplyBound = HelperProxy::kReplyBound;

    // Sends one request; `done` runs on the thread of `context` with the reply text, or with nothing when
    // the connection failed (the failure is printed as every helper request prints it) or no reply came
    // within `bound`. `done` never runs once `context` has gone.
    static void ask(QObject* context, Call call, Done done, std::chrono::milliseconds bound = kReplyBound);

    // The session that a reply to queryActiveSessionWithReply names; null when the reply says that none
    // runs, or holds no readable session.
    static BlockSessionPtr runningSession(const std::string& reply);

    // Sends a request whose reply is only printed: `label` followed by the reply text. It goes out even
    // when the page that sent it has gone.
    static void tell(Call call, std::string label);
};

} // namespace calmora
