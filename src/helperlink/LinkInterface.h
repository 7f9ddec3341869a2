#pragma once

#include "helperlink/LinkMessage.h"

#include <string_view>
#include <vector>

namespace calmora {

// The kinds of values that cross the link as arguments.
enum class LinkArgumentKind { text, dictionary, integer, endpoint };
// What a method's reply block takes, if it has one.
enum class LinkReplyKind { none, text, dictionary };

struct LinkMethod {
    std::string_view selector;
    std::vector<LinkArgumentKind> arguments;
    LinkReplyKind reply = LinkReplyKind::none;
};

// A protocol as both ends know it: its name and its methods in declaration order.
struct LinkInterface {
    std::string_view name;
    std::vector<LinkMethod> methods;

    // The method with this selector; nullptr when the protocol has none.
    const LinkMethod* find(std::string_view selector) const;
    // True when the message names a method of this protocol with arguments of the declared kinds.
    bool accepts(const LinkMessage& message) const;
};

bool linkValueHasKind(const nlohmann::json& value, LinkArgumentKind kind);
bool linkReplyHasKind(const nlohmann::json& value, LinkReplyKind kind);

} // namespace calmora
