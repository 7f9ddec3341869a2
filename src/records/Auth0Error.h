#pragma once

#include <exception>
#include <optional>
#include <string>

namespace calmora {

// The one error of the web client and of the records built from its replies. It is thrown by value
// and caught as `const Auth0Error&`; what() gives the same text as errorDescription().
class Auth0Error : public std::exception {
public:
    enum class Kind {
        httpError,       // a reply outside 200..299: status code and an optional message
        unexpected,      // a reply or local step the caller cannot use, with a text saying what
        invalidInput,    // a request address cannot be built
        invalidResponse, // not an HTTP reply, or an element that cannot be turned into a record
        missingFields,   // a member the caller needs is missing from the reply
    };

    static Auth0Error httpError(int statusCode, std::optional<std::string> message = std::nullopt);
    static Auth0Error unexpected(std::string text);
    static Auth0Error invalidInput();
    static Auth0Error invalidResponse();
    // The same, with what was wrong and where (for logs; the description shown stays the same).
    static Auth0Error invalidResponse(std::string detail);
    static Auth0Error missingFields();

    Kind kind() const { return m_kind; }
    // The status code of an httpError; 0 for every other kind.
    int statusCode() const { return m_statusCode; }
    // The message of an httpError (absent when it has none), or the text of an unexpected error.
    const std::optional<std::string>& message() const { return m_message; }

    // Which record of a reply was unusable and why, where the error knows it; empty otherwise.
    const std::string& detail() const { return m_detail; }

    // The text screens show for the error, translated where the main program installed translations.
    std::string errorDescription() const;
    const char* what() const noexcept override { return m_description.c_str(); }

    bool operator==(const Auth0Error& other) const
    {
        return m_kind == other.m_kind && m_statusCode == other.m_statusCode && m_message == other.m_message;
    }

private:
    Auth0Error(Kind kind, int statusCode, std::optional<std::string> message);

    Kind m_kind;
    int m_statusCode = 0;
    std::optional<std::string> m_message;
    std::string m_detail;
    std::string m_description;
};

// The short lower-case phrase people are shown for an HTTP status code ("not found" for 404); a code
// without a phrase of its own gets its class's ("client error", "server error", ...).
std::string httpStatusText(int statusCode);

} // namespace calmora
