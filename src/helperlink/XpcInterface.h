#pragma once

#include "helperlink/XpcMessage.h"

#include <string_view>
#include <vector>

namespace calmora {

// The kinds of values that cross the link as arguments.
enum class XpcArgumentKind { text, dictionary, integer, endpoint };
// What a method's reply block takes, if it has one.
enum class XpcReplyKind { none, text, dictionary };

struct XpcMethod {
    std::string_view selector;
    std::vector<XpcArgumentKind> arguments;
    XpcReplyKind reply = XpcReplyKind::none;
};

// A protocol as both ends know it: its name and its methods in declaration order.
struct XpcInterface {
    std::string_view name;
    std::vector<XpcMethod> methods;

    // The method with this selector; nullptr when the protocol has none.
    const XpcMethod* find(std::string_view selector) const;
    // True when the message names a method of this protocol with arguments of the declared kinds.
    bool accepts(const XpcMessage& message) const;
};

bool xpcValueHasKind(const nlohmann::json& value, XpcArgumentKind kind);
bool xpcReplyHasKind(const nlohmann::json& value, XpcReplyKind kind);

} // namespace calmora
