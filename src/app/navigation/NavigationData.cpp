/*
 * Reads the pushed value back by kind; a getter for another kind gives nothing.
 */
#include "app/navigation/NavigationData.h"

namespace calmora {

std::optional<QString> NavigationData::text() const
{
    if (const auto* text = std::get_if<QString>(&m_value))
        return *text;
    return std::nullopt;
}

BlockSessionPtr NavigationData::session() const
{
    if (const auto* session = std::get_if<BlockSessionPtr>(&m_value))
        return *session;
    return nullptr;
}

// Data made from the int 5 is held as qint64: this gives 5, text() gives nothing.
std::optional<qint64> NavigationData::integer() const
{
    if (const auto* integer = std::get_if<qint64>(&m_value))
        return *integer;
    return std::nullopt;
}

} // namespace calmora
