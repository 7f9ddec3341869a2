#pragma once

#include <QString>

#include <optional>

namespace calmora {

// A message of a form check: its English text, which is also its translation key, with the key's context
// and comment.
struct FormMessage {
    const char* context;
    const char* key;
    const char* comment = nullptr;

    // The message in the interface's language.
    QString text() const;
};

// The local checks of the account forms. Each gives the first message that applies, or nothing when the
// form may be sent. Fields are taken exactly as typed: nothing is trimmed, and empty means no characters.

// An empty e-mail, an invalid e-mail, an empty password.
std::optional<FormMessage> validateLoginFields(const QString& email, const QString& password);

// Any empty field first, then an invalid e-mail.
std::optional<FormMessage> validateSignupFields(const QString& firstName, const QString& lastName,
                                                const QString& email, const QString& password);

// Whether the address has the form of an e-mail address.
bool isValidEmailText(const QString& email);

// The text a page shows for a failed request: the web client's description, translated when it is one of
// the identity service's known refusals.
QString accountErrorText(const std::string& description);

} // namespace calmora
