/*
 * Turns the helper's callback replies into results for the pages. ask blocks a background task on
 * a PendingReply until a reply, a connection failure or the time limit, then passes the outcome to
 * done; tell just prints what comes back.
 */
#include "screens/home/HelperRequests.h"

#include "app/threads/RunThen.h"
#include "helperlink/HelperProxy.h"

#include <future>
#include <iostream>
#include <memory>
#include <mutex>

namespace calmora {

namespace {

// The first of the reply and the connection failure settles the request; whatever comes later is
// dropped.
class PendingReply {
public:
    void settle(std::optional<std::string> reply)
    {
        // Setting a promise twice throws, so call_once lets a reply and a failure both arrive,
        // even on different threads.
        std::call_once(m_once, [&] { m_promise.set_value(std::move(reply)); });
    }
    std::optional<std::string> wait(std::chrono::milliseconds bound)
    {
        // A promise gives out its future once, so wait can be called only once per request.
        auto future = m_promise.get_future();
        if (future.wait_for(bound) != std::future_status::ready)
            return std::nullopt;
        return future.get();
    }

private:
    std::once_flag m_once;
    std::promise<std::optional<std::string>> m_promise;
};

} // namespace

void HelperRequests::ask(QObject* context, Call call, Done done, std::chrono::milliseconds bound)
{
    app::runThen(
        context,
        [call = std::move(call), bound] {
            // Shared with both callbacks: a reply that comes after the time limit still finds a
            // live promise to settle.
            auto pending = std::make_shared<PendingReply>();
            HelperProxy::sendRequest(
                [&](BrisktideHelperProtocol& helper) {
                    call(helper, [pending](const std::string& text) { pending->settle(text); });
                },
                [pending] { pending->settle(std::nullopt); });
            return pending->wait(bound);
        },
        [done = std::move(done)](std::optional<std::string> reply) { done(reply); });
}

BlockSessionPtr HelperRequests::runningSession(const std::string& reply)
{
    // An error reply is sorted out first, so only other text is read as a session.
    if (HelperProxy::parseReply(reply).error)
        return nullptr;
    return BlockSession::fromJson(reply);
}

void HelperRequests::tell(Call call, std::string label)
{
    app::runInBackground([call = std::move(call), label = std::move(label)] {
        HelperProxy::sendRequest([&](BrisktideHelperProtocol& helper) {
            call(helper, [label](const std::string& text) {
                std::cout << label + text + "\n" << std::flush;
            });
        });
    });
}

} // namespace calmora
