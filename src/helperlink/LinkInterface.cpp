/*
 * Checks link messages and replies against a declared protocol. accepts() looks the method up with
 * find(), then tests each argument through linkValueHasKind(); linkReplyHasKind() does the same
 * for a reply value. Nothing here keeps state.
 */
#include "helperlink/LinkInterface.h"

#include <cstdint>

namespace calmora {

const LinkMethod* LinkInterface::find(std::string_view selector) const
{
    for (const auto& method : methods) {
        if (method.selector == selector)
            return &method;
    }
    return nullptr;
}

bool LinkInterface::accepts(const LinkMessage& message) const
{
    const auto* method = find(message.method);
    // The array test comes before the size: a JSON object has a size too, but indexing it by
    // number would throw.
    if (!method || !message.args.is_array() || message.args.size() != method->arguments.size())
        return false;
    for (std::size_t index = 0; index < method->arguments.size(); ++index) {
        if (!linkValueHasKind(message.args[index], method->arguments[index]))
            return false;
    }
    return true;
}

bool linkValueHasKind(const nlohmann::json& value, LinkArgumentKind kind)
{
    switch (kind) {
    case LinkArgumentKind::text:
        return value.is_string();
    case LinkArgumentKind::dictionary:
        return value.is_object();
    // Non-negative numbers may be held as unsigned, so 5 passes and 9223372036854775808 fails;
    // negatives skip the comparison, where the cast would make them huge.
    case LinkArgumentKind::integer:
        // A signed 64-bit number: an unsigned value above its range does not fit.
        return value.is_number_integer() &&
               (!value.is_number_unsigned() ||
                value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
    case LinkArgumentKind::endpoint: {
        if (!value.is_object() || value.size() != 1)
            return false;
        const auto path = value.find("endpoint");
        return path != value.end() && path->is_string() && !path->get_ref<const std::string&>().empty();
    }
    }
    return false;
}

bool linkReplyHasKind(const nlohmann::json& value, LinkReplyKind kind)
{
    switch (kind) {
    // No value, not even null, counts as a reply here.
    case LinkReplyKind::none:
        return false;
    case LinkReplyKind::text:
        return value.is_string();
    case LinkReplyKind::dictionary:
        return value.is_object();
    }
    return false;
}

} // namespace calmora
