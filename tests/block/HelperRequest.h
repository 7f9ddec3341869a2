#pragma once

#include "helperlink/BrisktideHelperRemote.h"
#include "helperlink/HelperProxy.h"
#include "helperlink/LinkConnection.h"
#include "helperlink/LinkServiceNames.h"

#include <functional>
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

} // namespace calmora::test
