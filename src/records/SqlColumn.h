#pragma once

#include "platform/Clock.h"
#include "platform/DateFormats.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calmora {

// A table or column name as SQL quotes it. Built by appending: GCC 12 warns wrongly (-Wrestrict) about
// a literal concatenated in front of a string when optimising.
inline std::string quotedIdentifier(std::string_view identifier)
{
    std::string quoted;
    quoted.reserve(identifier.size() + 2);
    quoted += '"';
    quoted += identifier;
    quoted += '"';
    return quoted;
}

// A column of a per-user database together with the kind of value it holds. Statements are written with
// "?" placeholders and the column binds and reads its values, so every value reaches SQLite bound and in
// the one stored form of its kind: dates as "yyyy-MM-ddTHH:mm:ss.SSS" UTC text, Booleans as 1 and 0.
template <typename T>
struct SqlColumn {
    std::string_view name;

    void bind(SQLite::Statement& statement, int index, const T& value) const;
    // Throws std::runtime_error (or SQLite::Exception) for a value that is not of the column's kind.
    T read(const SQLite::Column& column) const;
};

template <>
inline void SqlColumn<std::string>::bind(SQLite::Statement& statement, int index,
                                         const std::string& value) const
{
    statement.bind(index, value);
}

template <>
inline std::string SqlColumn<std::string>::read(const SQLite::Column& column) const
{
    if (!column.isText())
        throw std::runtime_error("column " + std::string(name) + " does not hold text");
    return column.getString();
}

template <>
inline void SqlColumn<std::optional<std::string>>::bind(SQLite::Statement& statement, int index,
                                                        const std::optional<std::string>& value) const
{
    if (value)
        statement.bind(index, *value);
    else
        statement.bind(index);
}

template <>
inline std::optional<std::string>
SqlColumn<std::optional<std::string>>::read(const SQLite::Column& column) const
{
    if (column.isNull())
        return std::nullopt;
    if (!column.isText())
        throw std::runtime_error("column " + std::string(name) + " does not hold text");
    return column.getString();
}

template <>
inline void SqlColumn<platform::TimePoint>::bind(SQLite::Statement& statement, int index,
                                                 const platform::TimePoint& value) const
{
    statement.bind(index, platform::toDatabaseText(value));
}

template <>
inline platform::TimePoint SqlColumn<platform::TimePoint>::read(const SQLite::Column& column) const
{
    if (!column.isText())
        throw std::runtime_error("column " + std::string(name) + " does not hold a date");
    const std::string text = column.getString();
    if (auto time = platform::fromDatabaseText(text))
        return *time;
    throw std::runtime_error("column " + std::string(name) + " holds no date: " + text);
}

template <>
inline void SqlColumn<bool>::bind(SQLite::Statement& statement, int index, const bool& value) const
{
    statement.bind(index, value ? 1 : 0);
}

template <>
inline bool SqlColumn<bool>::read(const SQLite::Column& column) const
{
    if (!column.isInteger())
        throw std::runtime_error("column " + std::string(name) + " does not hold a Boolean");
    return column.getInt64() != 0;
}

template <>
inline void SqlColumn<std::int64_t>::bind(SQLite::Statement& statement, int index,
                                          const std::int64_t& value) const
{
    statement.bind(index, value);
}

template <>
inline std::int64_t SqlColumn<std::int64_t>::read(const SQLite::Column& column) const
{
    if (!column.isInteger())
        throw std::runtime_error("column " + std::string(name) + " does not hold an integer");
    return column.getInt64();
}

} // namespace calmora
