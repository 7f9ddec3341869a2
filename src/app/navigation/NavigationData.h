#pragma once

#include "records/BlockSession.h"

#include <QString>

#include <optional>
#include <variant>

namespace calmora {

// What a page is given when it is pushed: nothing, a text, a session or an integer. A page asks for the
// kind it expects and treats any other kind as nothing.
class NavigationData {
public:
    NavigationData() = default;
    NavigationData(QString text) : m_value(std::move(text)) {}
    NavigationData(BlockSessionPtr session) : m_value(std::move(session)) {}
    NavigationData(qint64 integer) : m_value(integer) {}
    NavigationData(int integer) : m_value(qint64{integer}) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(m_value); }
    std::optional<QString> text() const;
    // The session, or null when the data is not a session.
    BlockSessionPtr session() const;
    std::optional<qint64> integer() const;

private:
    std::variant<std::monostate, QString, BlockSessionPtr, qint64> m_value;
};

} // namespace calmora
