#pragma once

#include "helperlink/LinkInterface.h"

#include <functional>

namespace calmora {

// The object a listener's connection serves. The connection checks each message against
// exportedInterface() before invoke() sees it.
class LinkExportedObject {
public:
    // Sends the one reply of a message; a message whose method has a reply block and that ends
    // without calling it is answered {"noreply": true}. Calls after the first are ignored.
    using ReplyFunction = std::function<void(const nlohmann::json& value)>;

    virtual ~LinkExportedObject() = default;
    virtual const LinkInterface& exportedInterface() const = 0;
    virtual void invoke(const LinkMessage& message, const ReplyFunction& reply) = 0;
};

} // namespace calmora
