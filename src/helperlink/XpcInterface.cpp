/*
 * Checks messages and replies against a protocol's declared methods. A message is accepted when
 * its selector is found, its argument count matches and each argument passes xpcValueHasKind;
 * replies are checked separately by xpcReplyHasKind.
 */
#include "helperlink/XpcInterface.h"

#include <cstdint>

namespace calmora {

const XpcMethod* XpcInterface::find(std::string_view selector) const
{
    // The first match wins. The returned pointer refers into `methods`, so it is valid only while
    // that vector is unchanged.
    for (const auto& method : methods) {
        if (method.selector == selector)
            return &method;
    }
    return nullptr;
}

bool XpcInterface::accepts(const XpcMessage& message) const
{
    const auto* method = find(message.method);
    // The equal count makes indexing both lists below valid. With text and integer declared, ["a",
    // 5] passes, while ["a"] and ["a", "5"] do not.
    if (!method || !message.args.is_array() || message.args.size() != method->arguments.size())
        return false;
    for (std::size_t index = 0; index < method->arguments.size(); ++index) {
        if (!xpcValueHasKind(message.args[index], method->arguments[index]))
            return false;
    }
    return true;
}

bool xpcValueHasKind(const nlohmann::json& value, XpcArgumentKind kind)
{
    switch (kind) {
    case XpcArgumentKind::text:
        return value.is_string();
    case XpcArgumentKind::dictionary:
        return value.is_object();
    case XpcArgumentKind::integer:
        // A signed 64-bit number: an unsigned value above its range does not fit.
        return value.is_number_integer() &&
               (!value.is_number_unsigned() || value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
    case XpcArgumentKind::endpoint: {
        // Exactly one member is allowed, so an object with an extra key beside "endpoint" is
        // refused, as is an empty path.
        if (!value.is_object() || value.size() != 1)
            return false;
        const auto path = value.find("endpoint");
        return path != value.end() && path->is_string() && !path->get_ref<const std::string&>().empty();
    }
    }
    return false;
}

bool xpcReplyHasKind(const nlohmann::json& value, XpcReplyKind kind)
{
    switch (kind) {
    case XpcReplyKind::none:
        // Refuses every value, even null, since such a method has no reply to carry one.
        return false;
    case XpcReplyKind::text:
        return value.is_string();
    case XpcReplyKind::dictionary:
        return value.is_object();
    }
    return false;
}

} // namespace calmora
