#pragma once

#include "helperlink/BrisktideHelperRemote.h"
#include "helperlink/HelperProxy.h"
#include "helperlink/LinkConnection.h"
#include "helperlink/LinkServiceNames.h"
#include "records/BlockSession.h"
#include "support/Eventually.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace calmora::test {

// Sends one request to the helper as HelperProxy::sendRequest does, but leaves its reply the link's own
// wait (a minute) instead of the main program's few seconds: a helper under the sanitizers on a crowded
// machine may take that long to answer, and a test that took its silence for a failure would fail with
// it. A helper that is not listening still fails the request at once.
inline void sendToHelper(const std::function<void(BrisktideHelperProtocol& helper)>& send,
                         std::function<void()> onFailure = {})
{
    BrisktideHelperRemote helper(LinkConnection::toService(kHelperServiceName),
                                 [onFailure = std::move(onFailure)](const std::string& description) {
                                     HelperProxy::xpcErrorHandler(description);
                                     if (onFailure)
                                         onFailure();
                                 });
    send(helper);
}

// Hands `session` to the helper (or, without one, asks for its active session) and gives the reply, or
// "<no reply>" where the request failed.
inline std::string askHelper(const BlockSession* session)
{
    auto promise = std::make_shared<std::promise<std::string>>();
    auto settled = std::make_shared<std::once_flag>();
    auto reply = [promise, settled](const std::string& text) {
        std::call_once(*settled, [&] { promise->set_value(text); });
    };
    sendToHelper(
        [&](BrisktideHelperProtocol& h) {
            if (session)
                h.executeSessionWithSessionJson(session->toJsonString(), reply);
            else
                h.queryActiveSessionWithReply(reply);
        },
        [reply] { reply("<no reply>"); });
    auto future = promise->get_future();
    // The link fails a request whose reply has not come within its own bound: this one is only a guard.
    return future.wait_for(waitBound(std::chrono::seconds(120))) == std::future_status::ready ? future.get()
                                                                                              : "<no reply>";
}

} // namespace calmora::test
