#pragma once

#include "helperlink/BrisktideHelperProtocol.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// The main program's helpers for talking to the helper.
class HelperProxy {
public:
    HelperProxy() = delete;

    // Either the reply's JSON object or an error text; exactly one is present. Test `error` first.
    struct ParsedReply {
        std::optional<nlohmann::json> object;
        std::optional<std::string> error;
    };

    // The error handler of every request: prints "XPC connection failed: " and the description.
    static void xpcErrorHandler(const std::string& description);

    // Reads a text reply of the helper: the object when it has no "error" member or its "error" is
    // "OK" or "success" in any case; "invalid reply: <text>" when the text is not a JSON object;
    // "invalid error type: <value>" when "error" is not text; else the "error" text itself.
    static ParsedReply parseReply(std::string_view text);

    // How long a request waits for the helper's reply before it takes the helper as silent.
    static constexpr std::chrono::seconds kReplyBound{3};

    // The one way the main program talks to the helper: a new connection to the helper's service, its
    // remote proxy with xpcErrorHandler, one message sent through it (`send` makes the call). The
    // connection is not kept; it closes after the reply, or at once for a message without one. A reply
    // that is not whole within kReplyBound counts as a failed connection. `onFailure` runs after the
    // failure is printed, on whatever thread saw it. Never retried.
    static void sendRequest(const std::function<void(BrisktideHelperProtocol& helper)>& send,
                            std::function<void()> onFailure = {});
};

} // namespace calmora
